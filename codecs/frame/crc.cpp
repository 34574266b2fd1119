#include "codecs/frame/crc.h"

#include <array>

namespace velmora::link {
namespace {

// One table entry per byte value: the eight shift/XOR steps of the bitwise
// algorithm done once, so each byte of a frame costs one lookup.
constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        std::uint16_t crc = static_cast<std::uint16_t>(value);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408u)
                             : static_cast<std::uint16_t>(crc >> 1);
        }
        table[value] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

}  // namespace

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t length) noexcept {
    std::uint16_t crc = kCrcInitial;
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFFu]);
    }
    return crc;
}

void AppendCrc(std::uint8_t* bytes, std::size_t length) noexcept {
    const std::uint16_t crc = Crc16(bytes, length);
    bytes[length] = static_cast<std::uint8_t>(crc & 0xFFu);
    bytes[length + 1] = static_cast<std::uint8_t>(crc >> 8);
}

bool FrameCrcIntact(const std::uint8_t* frame, std::size_t length) noexcept {
    return Crc16(frame, length) == 0;
}

}  // namespace velmora::link
