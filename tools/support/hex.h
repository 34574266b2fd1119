// Hex text and numbers as the command line gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/hex/hex.h"

namespace velmora::tool {

using Bytes = std::vector<std::uint8_t>;

// "E2003412", "e2 00 34 12", "E2:00:34:12" or "0xE2003412"; nothing for an odd digit count or
// a character that is not a hex digit.
inline std::optional<Bytes> ParseHex(std::string_view text) {
    return hex::Parse(text, {.separators = hex::Separators::BetweenBytes, .prefix = true});
}

// Upper-case hex; `group` bytes per group, groups separated by one space (0: no spaces).
inline std::string Hex(const std::uint8_t* data, std::size_t count, std::size_t group = 0) {
    return hex::Text(data, count, group);
}
inline std::string Hex(const Bytes& bytes, std::size_t group = 0) {
    return Hex(bytes.data(), bytes.size(), group);
}

// A number in decimal or with a 0x prefix, at most `max`; nothing otherwise.
std::optional<unsigned long> ParseNumber(std::string_view text, unsigned long max);

// "0x1F"
std::string HexByte(unsigned value);

}  // namespace velmora::tool
