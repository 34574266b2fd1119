// Hex text of bytes, and bytes of hex text: the one hex codec of the project.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::hex {

// Upper-case hex, two digits a byte; `group` bytes per group, one space between groups
// (0: no spaces).
std::string Text(const std::uint8_t* bytes, std::size_t count, std::size_t group = 0);

// What a hex text may hold beside its digits (either case).
enum class Separators : std::uint8_t {
    None,          // nothing: an even number of digits
    BetweenBytes,  // ' ', ':' or '-' between two bytes, never inside one
    Anywhere,      // ' ', ':' and '-' anywhere, ignored
};

struct Syntax {
    Separators separators = Separators::None;
    bool prefix = false;  // a leading "0x" or "0X" is allowed
};

// The bytes, or nothing for an odd digit count or a character the syntax does not allow.
std::optional<std::vector<std::uint8_t>> Parse(std::string_view text, Syntax syntax = {});

}  // namespace velmora::hex
