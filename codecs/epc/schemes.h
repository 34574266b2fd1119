// The binary schemes: each is a header, a filter and a list of segments, some sized by the
// partition value.
#pragma once

#include <velmora/epc.h>
#include <cstdint>

#include "characters.h"

namespace velmora::epc {

enum class Coding : unsigned char {
    CompanyPrefix,  // digits and bits from the partition table (partition value first)
    PartDigits,     // the partition's other field: exactly its digits (leading zeros kept)
    PartInteger,    // the partition's other field: a number of at most its digits, no leading 0
    PartString,     // the partition's other field: 7-bit characters, at most its characters
    PartVar6,       // the partition's other field: 6-bit characters ended by six zero bits
    Integer,        // a number below 2^bits (and of at most `digits` digits, where set), no
                    // leading zeros
    FixedDigits,    // a number of exactly `digits` digits
    NumericString,  // up to `digits` digits, leading zeros kept: encoded as the number "1"digits
    String7,        // 7-bit characters, bits / 7 of them at most, padded with zero bits
    Cage8,          // a CAGE code or DoDAAC in 8-bit ASCII (a 5-character CAGE after a space)
    Cage6,          // the same in 6-bit characters
    Var6,           // 6-bit characters ended by six zero bits, `digits` of them at most
    Reserved        // zero bits
};

// The codings whose width is the partition's: the company prefix and the field beside it.
constexpr bool SizedByPartition(Coding coding) {
    return coding == Coding::CompanyPrefix || coding == Coding::PartDigits ||
           coding == Coding::PartInteger || coding == Coding::PartString ||
           coding == Coding::PartVar6;
}

struct Segment {
    const char* name;  // the field's name; nullptr for Reserved
    Coding coding;
    unsigned short bits;
    unsigned char digits;  // digits or characters, where the coding has a bound
    CharacterSet characters;
    unsigned char minimum;  // the fewest characters a Var6 field may have
};

// One row of a partition table: the company prefix and the field beside it.
struct PartitionRow {
    unsigned char prefix_bits, prefix_digits, other_bits, other_digits;
};

// The GS1 key a scheme's identity is written as.
enum class Key : unsigned char {
    None,
    Gtin,
    Sscc,
    Gln,
    Grai,
    Giai,
    Gsrn,
    Gsrnp,
    Gdti,
    Cpi,
    Gcn,
    Itip
};

// The members are ordered by size, for a table without holes.
struct Scheme {
    velmora_epc_scheme id;
    std::uint8_t header;
    unsigned short bits;             // fixed length, or the longest for a variable one
    const char* name;                // "sgtin-96": the tag URI's
    const char* uri_name;            // "sgtin": the pure identity URI's
    const PartitionRow* partitions;  // seven rows, nullptr without a partition
    bool variable;
    unsigned char filter_bits;
    Key key;
    unsigned char segment_count;
    Segment segments[6];
};

const Scheme* SchemeByHeader(std::uint8_t header);
const Scheme* SchemeById(int id);
const Scheme* SchemeByName(const char* name, std::size_t length);
// The schemes of a pure identity URI's name ("sgtin"), shortest first; returns their count.
int SchemesOfUriName(const char* name, std::size_t length, const Scheme** out, int capacity);

}  // namespace velmora::epc
