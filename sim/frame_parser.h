// Streaming request parser: bytes in as they arrive (a request may come split over several
// reads, or several requests in one), requests out.
//
// Rules:
// - A request is Len, Adr, Cmd, Data, CRC; Len counts the bytes after itself and is at least 4.
// - A byte that cannot start a request (Len below 4) is dropped.
// - A candidate whose CRC is wrong is not answered. The parser resumes at the next offset
//   where an intact request starts, or, when there is none yet, one byte further on.
// - An incomplete candidate is kept while bytes keep coming, unless an intact request already
//   stands behind its first byte (then the front was garbage); after kStaleGap without a byte
//   it is given up (first byte dropped, the rest searched again).
// - The bare self-test byte: a single 0xA5 at a frame boundary (nothing else buffered) after
//   which no further byte arrives within kSelfTestGap, or that ends a message on a transport
//   with message boundaries (USB, in-process), is the self-test request. A 0xA5 followed at
//   once by more bytes is the Len of a 166-byte request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/bytes.h"
#include "sim/clock.h"

namespace velmora::sim {

struct ParsedRequest {
    bool bare_self_test = false;  // the lone 0xA5 (no Len, Adr, CRC)
    std::uint8_t address = 0;
    std::uint8_t command = 0;
    Bytes data;  // the Data bytes between Cmd and the CRC
};

class FrameParser {
  public:
    static constexpr Milliseconds kSelfTestGap{20};
    static constexpr Milliseconds kStaleGap{300};
    static constexpr std::uint8_t kSelfTestByte = 0xA5;
    // Bytes buffered beyond this are dropped from the front (a request is at most 256 bytes).
    static constexpr std::size_t kMaxBuffered = 4096;

    void Feed(ByteView bytes, TimePoint now);
    // Marks the end of a message (USB send, in-process call): a lone 0xA5 is then complete.
    void EndOfMessage();
    // The next request that is complete at `now`, if any.
    std::optional<ParsedRequest> Next(TimePoint now);
    // When Next may yield without new bytes (a pending lone 0xA5 or a stale candidate).
    std::optional<TimePoint> Deadline() const;

    std::size_t buffered() const { return buffer_.size(); }
    std::size_t dropped_bytes() const { return dropped_; }
    std::size_t bad_crc_frames() const { return bad_crc_; }

  private:
    void DropFront(std::size_t count);
    // Offset of the first intact request behind the front byte; 0 when there is none.
    std::size_t IntactFrameBehindFront() const;

    Bytes buffer_;
    TimePoint last_byte_{};
    bool message_ended_ = false;
    std::size_t dropped_ = 0;
    std::size_t bad_crc_ = 0;
};

}  // namespace velmora::sim
