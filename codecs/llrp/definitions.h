// The layout of every LLRP message and parameter the codec knows: its fields in wire order
// and the sub-parameters it may carry, in order, with how many of each. One table
// (definitions.cpp) drives both the encoder and the decoder.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::llrp {

enum class FieldKind : std::uint8_t {
    U1,        // one bit
    U2,        // two bits
    Reserved,  // `bits` bits, written as zero, ignored when read
    U8,
    S8,
    U16,
    S16,
    U32,
    U64,
    U96,    // twelve bytes (EPC-96)
    U1v,    // u16 bit count, then the bits in whole bytes
    U8v,    // u16 count, then bytes
    U16v,   // u16 count, then 16-bit words
    U32v,   // u16 count, then 32-bit words
    Utf8v,  // u16 byte count, then UTF-8
};

struct FieldDef {
    std::string_view name;
    FieldKind kind;
    std::uint8_t bits = 0;  // Reserved only
};

// A place for sub-parameters: any of `types`, between `min` and `max` of them.
struct ChildRule {
    std::vector<std::uint16_t> types;
    std::uint16_t min;
    std::uint16_t max;
    bool Accepts(std::uint16_t type) const;
};
inline constexpr std::uint16_t kMany = 0xFFFF;

struct ElementDef {
    std::uint16_t type = 0;
    std::string_view name;
    bool message = false;
    std::vector<FieldDef> fields;
    std::vector<ChildRule> children;

    bool tv() const { return !message && type < 128; }
    int FieldIndex(std::string_view field) const;  // -1 when it has no such field
};

// The definition of a message or parameter type; nullptr for a type the codec does not know.
const ElementDef* FindMessage(std::uint16_t type);
const ElementDef* FindParameter(std::uint16_t type);

// The encoded size of a TV parameter's fields (TV parameters have fixed sizes).
std::size_t TvBodySize(const ElementDef& def);

}  // namespace velmora::llrp
