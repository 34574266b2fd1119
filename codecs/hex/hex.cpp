/*
 * Turns bytes into upper-case hex digits and back, refusing malformed text as a whole rather than
 * returning the part read so far. Text and Parse are independent and keep no state between calls.
 */
#include "codecs/hex/hex.h"

namespace velmora::hex {
namespace {

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSeparator(char c) {
    return c == ' ' || c == ':' || c == '-';
}

}  // namespace

std::string Text(const std::uint8_t* bytes, std::size_t count, std::size_t group) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Enough for the densest grouping: with group 1, n bytes take 2n digits and n - 1 spaces.
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (group != 0 && i != 0 && i % group == 0) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> Parse(std::string_view text, Syntax syntax) {
    if (syntax.prefix && text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    // The first digit of a byte waits here; -1 means none is pending. So "4 1" gives 0x41 under
    // Anywhere but fails under BetweenBytes, and a lone "4" fails after the loop.
    int high = -1;
    for (const char c : text) {
        if (syntax.separators != Separators::None && IsSeparator(c)) {
            if (high >= 0 && syntax.separators == Separators::BetweenBytes) return std::nullopt;
            continue;
        }
        const int digit = Digit(c);
        if (digit < 0) return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) return std::nullopt;
    return bytes;
}

}  // namespace velmora::hex
