/*
 * Draws a random tag URI by walking the scheme's segment table: the filter first, then one value
 * per segment in the form its coding asks for, escaped and joined with dots. Values are built as
 * text, so leading zeros survive. All draws come from the caller's generator, one after another,
 * so a seed repeats the same URIs as long as the number and order of draws stay the same; one draw
 * more shifts those after it.
 */
#include "random_epc.h"

#include "codecs/epc/characters.h"
#include "codecs/epc/schemes.h"

namespace velmora::epc::test {

namespace {

// bound must be at least 1: the remainder by 0 is undefined and bound - 1 would wrap. A bound of 1
// gives 0 in each case.
std::uint64_t Below(std::uint64_t bound, std::mt19937_64& random) {
    // A quarter of the draws take the edges: 0 and the largest value.
    switch (random() % 8) {
        case 0:
            return 0;
        case 1:
            return bound - 1;
        default:
            return random() % bound;
    }
}

std::string Digits(unsigned count, std::mt19937_64& random) {
    std::string digits;
    for (unsigned i = 0; i < count; ++i)
        digits.push_back(static_cast<char>('0' + random() % 10));
    return digits;
}

// Needs maximum >= minimum and a set with at least one printable character, since both the length
// range and the pool size are divisors below.
std::string Characters(CharacterSet set, unsigned minimum, unsigned maximum,
                       std::mt19937_64& random) {
    std::string pool;
    for (int c = 0x20; c < 0x7F; ++c) {
        if (Allowed(set, static_cast<char>(c), false)) pool.push_back(static_cast<char>(c));
    }
    unsigned length = minimum + static_cast<unsigned>(random() % (maximum - minimum + 1));
    if (random() % 8 == 0) length = maximum;
    std::string text;
    // The '#' counts towards the length: with length 6, five more characters follow it.
    if (set == CharacterSet::AdiSerial && length > 0 && random() % 4 == 0) {
        text.push_back('#');
    }
    while (text.size() < length)
        text.push_back(pool[random() % pool.size()]);
    return text;
}

// Fits 64 bits up to 19 digits; 20 would wrap.
std::uint64_t Power10(unsigned digits) {
    std::uint64_t value = 1;
    while (digits-- > 0)
        value *= 10;
    return value;
}

}  // namespace

std::string RandomTagUri(int scheme_id, std::mt19937_64& random) {
    const Scheme& scheme = *SchemeById(scheme_id);
    std::string uri = std::string("urn:epc:tag:") + scheme.name + ":";
    char buffer[512];
    if (scheme.filter_bits > 0) {
        uri += std::to_string(random() % (1u << scheme.filter_bits)) + ".";
    }
    // One row serves the whole URI, so the company prefix and the part after it have lengths that
    // belong together. The Part codings read the row and need a scheme with partitions.
    const PartitionRow* row =
        scheme.partitions != nullptr ? &scheme.partitions[random() % 7] : nullptr;
    bool first = true;
    for (unsigned i = 0; i < scheme.segment_count; ++i) {
        const Segment& segment = scheme.segments[i];
        if (segment.coding == Coding::Reserved) continue;
        std::string value;
        CharacterSet escape = CharacterSet::Gs1;
        switch (segment.coding) {
            case Coding::CompanyPrefix:
                value = Digits(row->prefix_digits, random);
                break;
            case Coding::PartDigits:
                value = Digits(row->other_digits, random);
                break;
            case Coding::PartInteger: {
                std::uint64_t bound = Power10(row->other_digits);
                // The value must fit both its digits and its bits: with 7 digits and 20 bits, the
                // bound 10,000,000 drops to 1,048,576. A shift by 64 is undefined, hence the test
                // before it.
                if (row->other_bits < 64 && bound > (1ull << row->other_bits))
                    bound = 1ull << row->other_bits;
                value = std::to_string(Below(bound, random));
                break;
            }
            case Coding::PartString:
                value = Characters(CharacterSet::Gs1, 1, row->other_digits, random);
                break;
            case Coding::PartVar6:
                value = Characters(segment.characters, 1, row->other_digits, random);
                escape = segment.characters;
                break;
            case Coding::Integer: {
                std::uint64_t bound = 1ull << segment.bits;
                if (segment.digits > 0 && Power10(segment.digits) < bound)
                    bound = Power10(segment.digits);
                value = std::to_string(Below(bound, random));
                break;
            }
            case Coding::FixedDigits:
                value = Digits(segment.digits, random);
                break;
            case Coding::NumericString:
                value = Digits(1 + static_cast<unsigned>(random() % segment.digits), random);
                break;
            case Coding::String7:
                value = Characters(CharacterSet::Gs1, 1, segment.digits, random);
                break;
            case Coding::Cage8:
            case Coding::Cage6:
                value = Characters(CharacterSet::Adi, 5, 6, random);
                // Replaced, not dropped, so the code keeps its 5 or 6 characters.
                for (char& c : value) {
                    if (c == '-' || c == '/') c = 'X';
                }
                break;
            case Coding::Var6:
                value = Characters(segment.characters, segment.minimum, segment.digits, random);
                escape = segment.characters;
                break;
            case Coding::Reserved:
                break;
        }
        Text text(buffer, sizeof buffer);
        AppendEscaped(text, escape, value);
        if (!first) uri += ".";
        uri += text.View();
        first = false;
    }
    return uri;
}

}  // namespace velmora::epc::test
