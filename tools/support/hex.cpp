/*
 * Reads whole numbers typed in decimal or 0x hex, and formats single bytes as hex text.
 */
#include "support/hex.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace velmora::tool {
std::optional<unsigned long> ParseNumber(std::string_view text, unsigned long max) {
    int base = 10;
    // from_chars takes no 0x prefix, so it is cut off first; a bare "0x" stays decimal and fails
    // at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops quietly at the first foreign character, so "12ab" is caught only by the end
    // test.
    if (error != std::errc{} || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

std::string HexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

}  // namespace velmora::tool
