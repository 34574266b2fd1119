/*
 * Holds the bit layout of the EPC binary schemes as constant tables and finds a scheme by header
 * byte, id, tag URI name or pure identity name. A layout is a list of segments; those sized by the
 * partition carry no width of their own and take it from one of the seven-row tables. The scheme
 * table joins these rows to its segments and is checked at compile time. The lookups hand out
 * pointers into that constant table, so a result stays valid for the whole run and is not freed.
 */
#include "schemes.h"

#include <cstring>

namespace velmora::epc {

namespace {

using C = Coding;
using S = CharacterSet;

// Company prefix bits and digits are the same in every table.
#define VELMORA_EPC_PARTITIONS(o0, d0, o1, d1, o2, d2, o3, d3, o4, d4, o5, d5, o6, d6)          \
    {                                                                                           \
        {40, 12, o0, d0}, {37, 11, o1, d1}, {34, 10, o2, d2}, {30, 9, o3, d3}, {27, 8, o4, d4}, \
            {24, 7, o5, d5}, {20, 6, o6, d6},                                                   \
    }

// Row 0 is for a 12-digit company prefix and row 6 for a 6-digit one, so the row is 12 minus the
// prefix's digits. What the prefix gives up the other field gains: here each row adds up to 44
// bits and 13 digits, as 40 + 4 bits in row 0 and 20 + 24 in row 6. A partition value of 7 fits in
// three bits but has no row.
constexpr PartitionRow kItemReference[7] =
    VELMORA_EPC_PARTITIONS(4, 1, 7, 2, 10, 3, 14, 4, 17, 5, 20, 6, 24, 7);
constexpr PartitionRow kSerialReference[7] =
    VELMORA_EPC_PARTITIONS(18, 5, 21, 6, 24, 7, 28, 8, 31, 9, 34, 10, 38, 11);
// With a 12-digit prefix no digits are left for the other field, yet it still takes one bit: zero
// digits does not mean zero width.
constexpr PartitionRow kLocationReference[7] =
    VELMORA_EPC_PARTITIONS(1, 0, 4, 1, 7, 2, 11, 3, 14, 4, 17, 5, 21, 6);
constexpr PartitionRow kAssetType[7] =
    VELMORA_EPC_PARTITIONS(4, 0, 7, 1, 10, 2, 14, 3, 17, 4, 20, 5, 24, 6);
// The bits can be the tighter bound here: row 0 allows 13 digits, but 42 bits end at
// 4398046511103.
constexpr PartitionRow kIndividualAsset96[7] =
    VELMORA_EPC_PARTITIONS(42, 13, 45, 14, 48, 15, 52, 16, 55, 17, 58, 18, 62, 19);
// The characters do not always fill the width: 18 of 7 bits take 126 of the 148 bits in row 0,
// while 24 take exactly the 168 of row 6.
constexpr PartitionRow kIndividualAsset202[7] =
    VELMORA_EPC_PARTITIONS(148, 18, 151, 19, 154, 20, 158, 21, 161, 22, 164, 23, 168, 24);
constexpr PartitionRow kComponentPart96[7] =
    VELMORA_EPC_PARTITIONS(11, 3, 14, 4, 17, 5, 21, 6, 24, 7, 27, 8, 31, 9);
// These widths are upper bounds, as the field ends at its six zero bits. The row sums differ too,
// from 40 + 114 = 154 bits to 20 + 150 = 170, so the longest length of CPI-var is worked out from
// the last row.
constexpr PartitionRow kComponentPartVar[7] =
    VELMORA_EPC_PARTITIONS(114, 18, 120, 19, 126, 20, 132, 21, 138, 22, 144, 23, 150, 24);

#undef VELMORA_EPC_PARTITIONS

// Bits and digits stay 0 because the partition row supplies them; code that walks the segments
// must test SizedByPartition before it uses them.
constexpr Segment Prefix() {
    return {"company_prefix", C::CompanyPrefix, 0, 0, S::Gs1, 0};
}
constexpr Segment Part(const char* name, Coding coding, CharacterSet set = S::Gs1) {
    return {name, coding, 0, 0, set, 0};
}
// For codings that carry their own width. Digits of 0 means no bound beyond the bits; where set,
// it can be the tighter one: 40 bits reach 1099511627775, which has 13 digits, so the CPI-var
// serial is also held to 12.
constexpr Segment Field(const char* name, Coding coding, unsigned short bits,
                        unsigned char digits = 0, CharacterSet set = S::Gs1,
                        unsigned char minimum = 0) {
    return {name, coding, bits, digits, set, minimum};
}
// Has no name, so code that reports or looks up fields by name must expect nullptr here.
constexpr Segment Zero(unsigned short bits) {
    return {nullptr, C::Reserved, bits, 0, S::Gs1, 0};
}

// A fixed length is the sum of its parts, with three bits for the partition value, which is not a
// segment: SGTIN-96 is 8 header + 3 filter + 3 partition + 44 + 38 = 96. Schemes that share a URI
// name must stay in order of length, because SchemesOfUriName returns them in table order. Headers
// must be unique, or the later entry would replace the earlier one in SchemeByHeader. The segment
// count is written by hand and must match the list after it.
constexpr Scheme kSchemes[] = {
    {VELMORA_EPC_SGTIN_96,
     0x30,
     96,
     "sgtin-96",
     "sgtin",
     kItemReference,
     false,
     3,
     Key::Gtin,
     3,
     {Prefix(), Part("item_reference", C::PartDigits), Field("serial", C::Integer, 38)}},
    {VELMORA_EPC_SGTIN_198,
     0x36,
     198,
     "sgtin-198",
     "sgtin",
     kItemReference,
     false,
     3,
     Key::Gtin,
     3,
     {Prefix(), Part("item_reference", C::PartDigits), Field("serial", C::String7, 140, 20)}},
    {VELMORA_EPC_SSCC_96,
     0x31,
     96,
     "sscc-96",
     "sscc",
     kSerialReference,
     false,
     3,
     Key::Sscc,
     3,
     {Prefix(), Part("serial_reference", C::PartDigits), Zero(24)}},
    {VELMORA_EPC_SGLN_96,
     0x32,
     96,
     "sgln-96",
     "sgln",
     kLocationReference,
     false,
     3,
     Key::Gln,
     3,
     {Prefix(), Part("location_reference", C::PartDigits), Field("extension", C::Integer, 41)}},
    {VELMORA_EPC_SGLN_195,
     0x39,
     195,
     "sgln-195",
     "sgln",
     kLocationReference,
     false,
     3,
     Key::Gln,
     3,
     {Prefix(), Part("location_reference", C::PartDigits),
      Field("extension", C::String7, 140, 20)}},
    {VELMORA_EPC_GRAI_96,
     0x33,
     96,
     "grai-96",
     "grai",
     kAssetType,
     false,
     3,
     Key::Grai,
     3,
     {Prefix(), Part("asset_type", C::PartDigits), Field("serial", C::Integer, 38)}},
    {VELMORA_EPC_GRAI_170,
     0x37,
     170,
     "grai-170",
     "grai",
     kAssetType,
     false,
     3,
     Key::Grai,
     3,
     {Prefix(), Part("asset_type", C::PartDigits), Field("serial", C::String7, 112, 16)}},
    {VELMORA_EPC_GIAI_96,
     0x34,
     96,
     "giai-96",
     "giai",
     kIndividualAsset96,
     false,
     3,
     Key::Giai,
     2,
     {Prefix(), Part("individual_asset_reference", C::PartInteger)}},
    {VELMORA_EPC_GIAI_202,
     0x38,
     202,
     "giai-202",
     "giai",
     kIndividualAsset202,
     false,
     3,
     Key::Giai,
     2,
     {Prefix(), Part("individual_asset_reference", C::PartString)}},
    {VELMORA_EPC_GSRN_96,
     0x2D,
     96,
     "gsrn-96",
     "gsrn",
     kSerialReference,
     false,
     3,
     Key::Gsrn,
     3,
     {Prefix(), Part("service_reference", C::PartDigits), Zero(24)}},
    {VELMORA_EPC_GSRNP_96,
     0x2E,
     96,
     "gsrnp-96",
     "gsrnp",
     kSerialReference,
     false,
     3,
     Key::Gsrnp,
     3,
     {Prefix(), Part("service_reference", C::PartDigits), Zero(24)}},
    {VELMORA_EPC_GDTI_96,
     0x2C,
     96,
     "gdti-96",
     "gdti",
     kLocationReference,
     false,
     3,
     Key::Gdti,
     3,
     {Prefix(), Part("document_type", C::PartDigits), Field("serial", C::Integer, 41)}},
    {VELMORA_EPC_GDTI_113,
     0x3A,
     113,
     "gdti-113",
     "gdti",
     kLocationReference,
     false,
     3,
     Key::Gdti,
     3,
     {Prefix(), Part("document_type", C::PartDigits), Field("serial", C::NumericString, 58, 17)}},
    {VELMORA_EPC_GDTI_174,
     0x3E,
     174,
     "gdti-174",
     "gdti",
     kLocationReference,
     false,
     3,
     Key::Gdti,
     3,
     {Prefix(), Part("document_type", C::PartDigits), Field("serial", C::String7, 119, 17)}},
    {VELMORA_EPC_CPI_96,
     0x3C,
     96,
     "cpi-96",
     "cpi",
     kComponentPart96,
     false,
     3,
     Key::Cpi,
     3,
     {Prefix(), Part("component_part_reference", C::PartInteger), Field("serial", C::Integer, 31)}},
    {VELMORA_EPC_CPI_VAR,
     0x3D,
     8 + 3 + 3 + 20 + 150 + 6 + 40,
     "cpi-var",
     "cpi",
     kComponentPartVar,
     true,
     3,
     Key::Cpi,
     3,
     {Prefix(), Part("component_part_reference", C::PartVar6, S::Cpi),
      Field("serial", C::Integer, 40, 12)}},
    {VELMORA_EPC_SGCN_96,
     0x3F,
     96,
     "sgcn-96",
     "sgcn",
     kLocationReference,
     false,
     3,
     Key::Gcn,
     3,
     {Prefix(), Part("coupon_reference", C::PartDigits),
      Field("serial", C::NumericString, 41, 12)}},
    {VELMORA_EPC_ITIP_110,
     0x40,
     110,
     "itip-110",
     "itip",
     kItemReference,
     false,
     3,
     Key::Itip,
     5,
     {Prefix(), Part("item_reference", C::PartDigits), Field("piece", C::FixedDigits, 7, 2),
      Field("total", C::FixedDigits, 7, 2), Field("serial", C::Integer, 38)}},
    {VELMORA_EPC_ITIP_212,
     0x41,
     212,
     "itip-212",
     "itip",
     kItemReference,
     false,
     3,
     Key::Itip,
     5,
     {Prefix(), Part("item_reference", C::PartDigits), Field("piece", C::FixedDigits, 7, 2),
      Field("total", C::FixedDigits, 7, 2), Field("serial", C::String7, 140, 20)}},
    {VELMORA_EPC_GID_96,
     0x35,
     96,
     "gid-96",
     "gid",
     nullptr,
     false,
     0,
     Key::None,
     3,
     {Field("general_manager_number", C::Integer, 28), Field("object_class", C::Integer, 24),
      Field("serial", C::Integer, 36)}},
    {VELMORA_EPC_USDOD_96,
     0x2F,
     96,
     "usdod-96",
     "usdod",
     nullptr,
     false,
     4,
     Key::None,
     2,
     {Field("cage_or_dodaac", C::Cage8, 48), Field("serial", C::Integer, 36)}},
    {VELMORA_EPC_ADI_VAR,
     0x3B,
     8 + 6 + 36 + 198 + 186,
     "adi-var",
     "adi",
     nullptr,
     true,
     6,
     Key::None,
     3,
     {Field("cage_or_dodaac", C::Cage6, 36), Field("part_number", C::Var6, 0, 32, S::Adi, 0),
      Field("serial", C::Var6, 0, 30, S::AdiSerial, 1)}},
};

// Decoding and encoding rely on this: a field sized by the partition has a partition table,
// and is the company prefix or comes after it (whose digits pick the row when encoding).
constexpr bool PartitionedFieldsFollowTheirPrefix() {
    for (const Scheme& scheme : kSchemes) {
        // Starts again for each scheme, so a prefix in one cannot vouch for the next.
        bool prefix_seen = false;
        for (unsigned i = 0; i < scheme.segment_count; ++i) {
            const Coding coding = scheme.segments[i].coding;
            if (!SizedByPartition(coding)) continue;
            if (scheme.partitions == nullptr) return false;
            // Set before the test below, so that the prefix itself passes it.
            if (coding == Coding::CompanyPrefix) prefix_seen = true;
            if (!prefix_seen) return false;
        }
        // The loop asks for a table only when it meets a partition-sized segment; this asks for it
        // whatever the segments are.
        if (scheme.id == VELMORA_EPC_CPI_VAR && scheme.partitions == nullptr) return false;
    }
    return true;
}
// A table edit that breaks the rule stops the build, so it need not be checked at run time.
static_assert(PartitionedFieldsFollowTheirPrefix());

}  // namespace

// The 256 entries are filled on the first call, which C++ makes safe between threads, and later
// calls only index them. A header that no scheme uses gives nullptr, and no byte value can fall
// outside the array.
const Scheme* SchemeByHeader(std::uint8_t header) {
    static const struct Table {
        const Scheme* entries[256] = {};
        Table() {
            for (const Scheme& scheme : kSchemes)
                entries[scheme.header] = &scheme;
        }
    } kTable;
    return kTable.entries[header];
}

// Takes a plain int, so a value outside the enumeration is simply not found and gives nullptr.
const Scheme* SchemeById(int id) {
    for (const Scheme& scheme : kSchemes) {
        if (scheme.id == id) return &scheme;
    }
    return nullptr;
}

// The name need not be terminated, since only its given length is read. The match is exact,
// including case: "sgtin" with length 5 does not find "sgtin-96".
const Scheme* SchemeByName(const char* name, std::size_t length) {
    for (const Scheme& scheme : kSchemes) {
        // Comparing the lengths first keeps memcmp inside both strings.
        if (std::strlen(scheme.name) == length && std::memcmp(scheme.name, name, length) == 0) {
            return &scheme;
        }
    }
    return nullptr;
}

// One URI name can stand for several binary schemes: "sgtin" gives SGTIN-96, then SGTIN-198. With
// GDTI-113 left out, no name in the table has more than two, so room for two pointers is enough.
int SchemesOfUriName(const char* name, std::size_t length, const Scheme** out, int capacity) {
    int count = 0;
    for (const Scheme& scheme : kSchemes) {
        if (scheme.id == VELMORA_EPC_GDTI_113) continue;  // deprecated: by name only
        // Matches beyond the capacity are not written or counted, so the result is always the
        // number of valid entries in out.
        if (std::strlen(scheme.uri_name) == length &&
            std::memcmp(scheme.uri_name, name, length) == 0 && count < capacity) {
            out[count++] = &scheme;
        }
    }
    return count;
}

}  // namespace velmora::epc
