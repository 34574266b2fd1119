// The LLRP binary encoding: a message is a 10-byte header (3 reserved bits, 3 version bits,
// 10 type bits; a 32-bit length counting the header; a 32-bit message id) and its body;
// parameters are TV (a type byte with the top bit set, then fixed fields) or TLV (6
// reserved and 10 type bits, a 16-bit length counting those four bytes, fields, then
// sub-parameters). All numbers big-endian, bit fields from the most significant bit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/llrp/element.h"
#include "codecs/llrp/protocol.h"

namespace velmora::llrp {

struct Header {
    std::uint8_t version = 0;
    std::uint16_t type = 0;
    std::uint32_t length = 0;  // the whole message, header included
    std::uint32_t id = 0;
};

// The header at the start of `bytes`, or nothing when fewer than 10 bytes are there.
std::optional<Header> ReadHeader(std::span<const std::uint8_t> bytes);

// Why a message could not be decoded, in the terms of LLRPStatus: the message-level code,
// the parameter types from the message down to the one at fault with that parameter's
// code, and the field at fault (by its index in the element's definition) with its code.
struct Problem {
    std::uint16_t status = status::Success;
    std::string description;
    std::vector<std::uint16_t> path;
    std::uint16_t parameter_code = 0;
    int field = -1;
    std::uint16_t field_code = 0;
    explicit operator bool() const { return status != status::Success; }
};

struct Decoded {
    Header header;
    std::optional<Element> message;  // set when the message decoded cleanly
    Problem problem;
};

// Decodes one whole message (`bytes` holds exactly header.length bytes). Never reads
// beyond `bytes`; every count and length is checked against what is left before use.
Decoded DecodeMessage(std::span<const std::uint8_t> bytes);

// Appends the encoding of `message` with id `id` to `out`. A parameter that would pass the
// 16-bit length is a programming error (std::length_error).
void EncodeMessage(const Element& message, std::uint32_t id, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> EncodeMessage(const Element& message, std::uint32_t id);

}  // namespace velmora::llrp
