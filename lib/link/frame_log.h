// The frame log: with the switch file "writelog.txt" present when a link was opened, every
// frame sent ("W;") and every chunk received ("R;") on it is appended as one line of hex
// to a file named after the current local minute (YYMMDDhhmm.log).
#pragma once

#include <cstddef>
#include <cstdint>

#include <velmora.h>

namespace velmora::link {

enum class FrameDirection : std::uint8_t { Sent, Received };

struct ExchangeContext;

// The hook every send and receive calls. A reader's frames go to its frame hook; on the C
// interface's links the frame goes to the trace (TraceFrame) and, when the handle's log flag
// is set, to the frame log.
void WriteFrameLog(const ExchangeContext& context, FrameDirection direction,
                   const std::uint8_t* bytes, int count);

// A reader's frames to its frame hook; on the C interface's links the frame or chunk to the
// trace callback installed with SetFrameTrace, if any. Called for every frame sent and every
// chunk received, on every transport.
void TraceFrame(const ExchangeContext& context, FrameDirection direction, const std::uint8_t* bytes,
                int count);

// Formats the bytes as "XX XX " (upper-case hex, a space after each) into `text`; password
// bytes of the request in TxBuffer are written "**". Returns the length.
std::size_t FormatFrameBytes(char* text, std::size_t size, FrameDirection direction,
                             const std::uint8_t* bytes, int count);

// Formats one log line (time stamp, prefix, bytes, closing ';', '\n') into `line`, which
// holds `size` characters; returns the length. Password bytes of the request frame in
// TxBuffer are shown as "**".
std::size_t FormatFrameLogLine(char* line, std::size_t size, int hour, int minute, int second,
                               int millisecond, FrameDirection direction, const std::uint8_t* bytes,
                               int count);

// Installs the trace callback (null: none) that TraceFrame hands every frame to.
void InstallFrameTrace(VelmoraFrameTrace trace, void* context);

// The log switch probe run by every successful open: sets the handle's log flag when the
// switch file can be opened for reading.
void ProbeLogSwitch(int handle);

}  // namespace velmora::link
