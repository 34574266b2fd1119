// Sample parameters shared by the Gen2 tests.
#pragma once

#include <cstdint>

#include "tests/support/frames.h"

namespace velmora::testing::gen2 {

inline constexpr unsigned char kAddress = 0x07;       // what the caller sends
inline constexpr unsigned char kReplyAddress = 0x21;  // what the reader answers with

inline Bytes Counting(std::uint8_t first, std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

inline const Bytes kEpc = Counting(0xE0, 62);  // room for 31 words
inline const Bytes kPassword = {0x11, 0x22, 0x33, 0x44};
inline const Bytes kMaskAddress = {0x00, 0x20};
inline const Bytes kMask = Counting(0xA0, 32);
inline const Bytes kWords = Counting(0x01, 250);
inline const Bytes kWordAddress = {0x01, 0x02};

// The samples as the pointer parameters of the calls take them.
inline const unsigned char* Epc() {
    return kEpc.data();
}
inline const unsigned char* Pwd() {
    return kPassword.data();
}
inline const unsigned char* MaskAdr() {
    return kMaskAddress.data();
}
inline const unsigned char* Mask() {
    return kMask.data();
}
inline const unsigned char* Words() {
    return kWords.data();
}

// The first `count` bytes of `bytes`.
inline Bytes First(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count));
}

// The mask block as it goes on the wire with the sample mask.
inline Bytes MaskBlock(std::uint8_t bank, std::uint8_t bits) {
    return Join({{bank}, kMaskAddress, {bits}, First(kMask, (bits + 7u) / 8u)});
}

}  // namespace velmora::testing::gen2

namespace velmora::testing::gen2 {

// A frame of an inventory answer: frame byte, tag count, tag data.
inline Bytes InventoryFrame(std::uint8_t cmd, std::uint8_t status, std::uint8_t frame_byte,
                            std::uint8_t count, const Bytes& tag_data) {
    return Response(kReplyAddress, cmd, status, Join({{frame_byte, count}, tag_data}));
}

// A frame of a buffer read: tag count, tag data.
inline Bytes BufferFrame(std::uint8_t status, std::uint8_t count, const Bytes& tag_data) {
    return Response(kReplyAddress, 0x72, status, Join({{count}, tag_data}));
}

// A frame of exactly `len + 1` bytes whose Len is `len` (any value), Status `status`, the
// other bytes counting up from `fill`; its CRC is not intact, so the walks use it only as
// a frame that runs past what arrived.
inline Bytes RawFrame(std::uint8_t len, std::uint8_t status, std::uint8_t fill) {
    Bytes frame = Counting(fill, static_cast<std::size_t>(len) + 1);
    frame[0] = len;
    if (frame.size() > 3) frame[3] = status;
    return frame;
}

// An intact frame of `len + 1` bytes (Len 5 or more): Status `status`, then Len - 5 Data
// bytes counting up from 0x10.
inline Bytes ShortFrame(std::uint8_t cmd, std::uint8_t len, std::uint8_t status) {
    return Response(kReplyAddress, cmd, status, Counting(0x10, len - 5u));
}

}  // namespace velmora::testing::gen2
