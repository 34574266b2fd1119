// Hex text of bytes and back, and the gateway's one time format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/hex/hex.h"

namespace velmora::gateway {

// Upper-case hex, two digits a byte, no separators.
inline std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    return hex::Text(bytes, count);
}
inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    return Hex(bytes.data(), bytes.size());
}
// Bytes of an even-length hex text (either case, no separators); nullopt when it is not one.
inline std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
    return hex::Parse(text);
}

// ISO 8601 UTC with milliseconds: "2026-12-23T12:05:21.042Z".
std::string IsoTime(std::int64_t ms_since_1970);
// Milliseconds since 1970 UTC, now.
std::int64_t NowMs();

}  // namespace velmora::gateway
