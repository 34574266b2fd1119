// From what a failing call found (the C interface's result, the bytes that came, whether
// anything was sent, what the OS said) to the reader API's error kind and a one-line
// message saying what happened and what to try.
#pragma once

#include <cstddef>
#include <cstdint>

#include <velmora/reader.h>

#include "codecs/link/link_kind.h"
#include "link/exchange_state.h"
#include "link/platform.h"

namespace velmora::reader {

// The first bytes of a failing exchange's answer kept for its message, which quotes them
// when they look like text rather than reader frames.
inline constexpr std::size_t kReceivedSampleBytes = 32;

struct Failure {
    int result = 0;                   // the C interface's result (0x30, 0x31, a Status, ...)
    bool sent = false;                // a request went out
    std::uint32_t bytesReceived = 0;  // bytes that came for the failing exchange
    std::uint8_t receivedStart[kReceivedSampleBytes]{};  // the first of them
    link::ReceiveWait wait;                              // the last receive's limits
    std::uint32_t tagError = 0xFFFFFFFFu;                // the tag's error code with result 0xFC
    bool linkClosed = false;  // the peer closed the link, or a read failed
    os::OsError os{os::Failure::Other, 0};
    LinkKind link = LinkKind::Serial;
    std::uint8_t command = 0;  // the request's Cmd (0: not known)
};

// The error kind of a failed exchange. Result 0 gives VELMORA_SUCCESS.
int KindOf(const Failure& failure) noexcept;

// Fills `detail` (kind, result, Status, tag error, bytes, OS error, message).
void Describe(const Failure& failure, velmora_error_detail* detail) noexcept;

// The error kind of a failed open or connect, from what the OS said.
int OpenKindOf(const os::OsError& error) noexcept;

// A detail with a kind and a message of its own, for a failure found without an exchange (a
// refused parameter, a malformed URI, a watch already running, ...). Its result is the C
// interface's refusal, 0xFF, for a parameter or URI, else 0: the C interface has no such
// failure.
void DescribeKind(int kind, const char* message, velmora_error_detail* detail) noexcept;
// The same for a link that cannot be opened: the result is what the C interface's open
// functions give for it, 0x30 (0xFF for a malformed URI).
void DescribeOpenFailure(int kind, const char* message, velmora_error_detail* detail) noexcept;

}  // namespace velmora::reader
