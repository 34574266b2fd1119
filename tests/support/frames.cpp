/*
 * Builds reader frames from their fields and converts bytes to and from hex text. Request and
 * Response lay out the bytes that differ and leave the length byte and checksum to one shared
 * helper.
 */
#include "tests/support/frames.h"

#include <cstdio>
#include <stdexcept>

#include "codecs/frame/crc.h"

namespace velmora::testing {
namespace {

// Len counts what follows it, including the two CRC bytes: a body of FF 21 gets Len 4 and makes a
// frame of 5 bytes. The body may have at most 253 bytes, or Len no longer fits. Room for the CRC
// is made first, and the CRC covers everything before it.
Bytes Framed(Bytes body) {
    body.insert(body.begin(), static_cast<std::uint8_t>(body.size() + 2));
    body.resize(body.size() + 2);
    link::AppendCrc(body.data(), body.size() - 2);
    return body;
}

}  // namespace

Bytes Request(std::uint8_t address, std::uint8_t cmd, const Bytes& data) {
    Bytes body{address, cmd};
    body.insert(body.end(), data.begin(), data.end());
    return Framed(std::move(body));
}

Bytes Response(std::uint8_t address, std::uint8_t re_cmd, std::uint8_t status, const Bytes& data) {
    Bytes body{address, re_cmd, status};
    body.insert(body.end(), data.begin(), data.end());
    return Framed(std::move(body));
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    // Two digits, a space and the terminating zero.
    char digits[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    // Holds the first digit of a byte until its second arrives; -1 means none is waiting.
    int high = -1;
    for (char c : hex) {
        if (c == ' ') continue;
        // A character that is not a hex digit makes stoi throw std::invalid_argument.
        const int value = std::stoi(std::string(1, c), nullptr, 16);
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits");
    return bytes;
}

}  // namespace velmora::testing
