/*
 * Turns the bits of an EPC into its scheme, named field values, URIs and GS1 key. Decode writes
 * the raw URI first, picks the scheme by the header byte, reads filter and partition, and lets the
 * scheme's table of segments drive ReadSegment, field after field. One BitReader is shared by
 * them, so a reader that succeeds must leave it exactly at the start of the next segment. Failures
 * put their status and message into the result through Failure. The other URIs and the key come
 * last, built from the stored fields once the trailing bits have proved zero.
 */
#include "decode.h"

#include <cstring>
#include <string_view>

#include "bits.h"
#include "characters.h"
#include "gs1_keys.h"
#include "schemes.h"
#include "text.h"

namespace velmora::epc {

namespace {

// Indexed by a digit count: a number has at most n digits when it is below entry n. The last
// entry, 10^19, is the largest power of ten that 64 bits hold, so a digit count from the scheme
// tables must not exceed 19.
constexpr std::uint64_t kPowersOfTen[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull,
                                          100000000000000000ull,
                                          1000000000000000000ull,
                                          10000000000000000000ull};

// A failure: the status, and the message with the value it names.
class Failure {
  public:
    // The status is stored at once and the text goes straight into the result's message buffer, so
    // nothing is left to copy when the object dies.
    explicit Failure(velmora_epc& epc, int status)
        : epc_(epc), message_(epc.message, sizeof epc.message) {
        epc.status = status;
    }
    Failure& operator<<(std::string_view text) {
        message_.Append(text);
        return *this;
    }
    Failure& operator<<(std::uint64_t value) {
        message_.AppendDecimal(value);
        return *this;
    }
    Failure& Hex(unsigned byte) {
        message_.Append("0x");
        message_.AppendHexByte(byte);
        return *this;
    }
    // Lets a whole chain of << stand in a return statement and yield the status that the
    // constructor stored.
    operator int() const { return epc_.status; }

  private:
    velmora_epc& epc_;
    Text message_;
};

// Needs no scheme, so the result has a raw URI even when decoding fails. With 0 bits nothing is
// read from bytes and the text ends at ".x".
void WriteRawUri(const std::uint8_t* bytes, std::size_t bit_count, velmora_epc& out) {
    Text raw(out.raw_uri, sizeof out.raw_uri);
    raw.Append("urn:epc:raw:");
    raw.AppendDecimal(bit_count);
    raw.Append(".x");
    // Hex digits for the bits, the last digit padded with zero bits.
    const std::size_t digits = (bit_count + 3) / 4;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < digits; ++i) {
        // Even digits are the upper halves of their bytes: digit 0 is the high nibble of byte 0,
        // digit 1 the low one.
        unsigned nibble = (bytes[i / 2] >> ((i % 2 == 0) ? 4 : 0)) & 0xF;
        const std::size_t first_bit = i * 4;
        if (first_bit + 4 > bit_count) {
            // For 6 bits there are (6 + 3) / 4 = 2 digits. The second starts at bit 4 and keeps 2
            // bits, so the mask is 0xC and stray bits behind the EPC do not show.
            const unsigned keep = static_cast<unsigned>(bit_count - first_bit);
            nibble &= 0xFu << (4 - keep) & 0xF;
        }
        raw.Append(kDigits[nibble]);
    }
}

// The character of a 6-bit code, or '\0' for the end mark; '\x7F' for none.
char SixBitCharacter(unsigned code) {
    // Codes below 0x20 are ASCII without its 0x40: 1 is 'A' (0x41), 26 is 'Z'. The others are
    // ASCII as they stand, 0x30 being '0'. Codes for other characters, such as 27 for '[', pass
    // through and are left to the caller's own check.
    if (code == 0) return '\0';
    if (code < 0x20) return static_cast<char>(0x40 + code);
    return static_cast<char>(code);
}

// What the segment readers share during one Decode call. It holds references, so it must not
// outlive the result and the reader it was made from. row is null for a scheme without partitions.
struct FieldContext {
    const Scheme& scheme;
    const PartitionRow* row;
    velmora_epc& epc;
    BitReader& reader;
};

// Reads 7-bit characters until a zero code, or until fewer than 7 bits of the field are left. The
// width is fixed, so the whole field is consumed whatever the string's length: 6 characters and
// the zero code take 49 of 140 bits, and the other 91 must be zero.
int ReadString7(FieldContext& context, const Segment& segment, unsigned bits, unsigned maximum,
                Text& value) {
    BitReader& reader = context.reader;
    const std::size_t end = reader.Position() + bits;
    unsigned count = 0;
    while (reader.Position() + 7 <= end) {
        const unsigned code = static_cast<unsigned>(reader.Read(7));
        if (code == 0) break;
        const char c = static_cast<char>(code);
        if (!Allowed(CharacterSet::Gs1, c, count == 0)) {
            return Failure(context.epc, VELMORA_EPC_BAD_CHARACTER)
                   << "the " << segment.name << " holds the character code " << std::uint64_t{code}
                   << ", which " << context.scheme.name << " does not allow";
        }
        // Counting before appending keeps value at no more than maximum characters.
        if (++count > maximum) {
            return Failure(context.epc, VELMORA_EPC_FIELD_RANGE)
                   << "the " << segment.name << " has more than " << std::uint64_t{maximum}
                   << " characters";
        }
        value.Append(c);
    }
    if (count == 0) {
        return Failure(context.epc, VELMORA_EPC_FIELD_RANGE)
               << "the " << segment.name << " is empty";
    }
    const unsigned rest = static_cast<unsigned>(end - reader.Position());
    bool zero = true;
    // Read returns at most 64 bits, so a long remainder is taken in pieces of up to 32: 91 bits go
    // as 32, 32 and 27.
    for (unsigned left = rest; left > 0;) {
        const unsigned take = left > 32 ? 32 : left;
        if (reader.Read(take) != 0) zero = false;
        left -= take;
    }
    if (!zero) {
        return Failure(context.epc, VELMORA_EPC_NONZERO_PADDING)
               << "the " << segment.name << " has set bits after its end";
    }
    return VELMORA_EPC_OK;
}

// Reads 6-bit characters up to a zero code, which is required even after a string of the greatest
// length. Where the field ends is known only when that code turns up, so the bits are checked
// before each read. A minimum of 0 lets the code come first and leaves value empty.
int ReadVar6(FieldContext& context, const Segment& segment, CharacterSet set, unsigned maximum,
             unsigned minimum, Text& value) {
    BitReader& reader = context.reader;
    unsigned count = 0;
    for (;;) {
        if (!reader.Has(6)) {
            return Failure(context.epc, VELMORA_EPC_LENGTH)
                   << "the " << segment.name << " has no end before the EPC's last bit";
        }
        const unsigned code = static_cast<unsigned>(reader.Read(6));
        const char c = SixBitCharacter(code);
        if (c == '\0') break;
        if (!Allowed(set, c, count == 0)) {
            return Failure(context.epc, VELMORA_EPC_BAD_CHARACTER)
                   << "the " << segment.name << " holds the 6-bit code " << std::uint64_t{code}
                   << ", which " << context.scheme.name << " does not allow there";
        }
        if (++count > maximum) {
            return Failure(context.epc, VELMORA_EPC_FIELD_RANGE)
                   << "the " << segment.name << " has more than " << std::uint64_t{maximum}
                   << " characters";
        }
        value.Append(c);
    }
    if (count < minimum) {
        return Failure(context.epc, VELMORA_EPC_FIELD_RANGE)
               << "the " << segment.name << " is empty";
    }
    return VELMORA_EPC_OK;
}

// Six codes of fixed width, with no end mark and no test that the bits exist: Decode's length
// checks must have covered them before.
int ReadCage(FieldContext& context, const Segment& segment, Text& value) {
    BitReader& reader = context.reader;
    const unsigned width = segment.coding == Coding::Cage8 ? 8 : 6;
    for (unsigned i = 0; i < 6; ++i) {
        const unsigned code = static_cast<unsigned>(reader.Read(width));
        const char c = width == 8 ? static_cast<char>(code) : SixBitCharacter(code);
        // The space, 0x20 in both widths, is accepted only in the first place and dropped.
        // EncodeFields writes it there for a five-character code.
        if (i == 0 && c == ' ') continue;  // a five-character CAGE code
        // In the 6-bit form a zero code becomes '\0' and is refused here, since this field has no
        // end mark.
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        if (!ok) {
            return Failure(context.epc, VELMORA_EPC_BAD_CHARACTER)
                   << "the CAGE code or DoDAAC holds the code " << std::uint64_t{code}
                   << " at position " << std::uint64_t{i + 1};
        }
        value.Append(c);
    }
    return VELMORA_EPC_OK;
}

// Reads one segment and appends its text to value. Sizes come from the partition row for the
// codings that share their bits with the company prefix, and from the segment itself for the
// others. Only the 6-bit strings test for the end of the bits on their own; for the rest the
// caller must have done so.
int ReadSegment(FieldContext& context, const Segment& segment, Text& value) {
    BitReader& reader = context.reader;
    const PartitionRow* row = context.row;
    // row is used below without another test, so a partition-sized segment in a scheme that has no
    // partition table must stop here.
    if (SizedByPartition(segment.coding) && row == nullptr) {
        return Failure(context.epc, VELMORA_EPC_BAD_PARTITION)
               << context.scheme.name << " has no partition table for its " << segment.name;
    }
    switch (segment.coding) {
        case Coding::CompanyPrefix:
        case Coding::PartDigits:
        case Coding::PartInteger: {
            const bool prefix = segment.coding == Coding::CompanyPrefix;
            const unsigned bits = prefix ? row->prefix_bits : row->other_bits;
            const unsigned digits = prefix ? row->prefix_digits : row->other_digits;
            const std::uint64_t number = reader.Read(bits);
            // The bits can hold more than the digits allow: 24 bits reach 16,777,215, so with 7
            // digits 10,000,000 and above is refused. With 0 digits the limit is 1 and only zero
            // passes.
            if (number >= kPowersOfTen[digits]) {
                return Failure(context.epc, VELMORA_EPC_FIELD_RANGE)
                       << "the " << (prefix ? "company_prefix" : segment.name) << " " << number
                       << " has more than the " << std::uint64_t{digits} << " digits partition "
                       << std::uint64_t(context.epc.partition) << " allows";
            }
            // A part of zero digits stays an empty text instead of "0". The company prefix keeps
            // its full digit count because its length is what selects the partition when the text
            // is encoded again.
            if (digits > 0) {
                value.AppendDecimal(number, segment.coding == Coding::PartInteger ? 1 : digits);
            }
            return VELMORA_EPC_OK;
        }
        case Coding::PartString:
            return ReadString7(context, segment, row->other_bits, row->other_digits, value);
        case Coding::PartVar6:
            return ReadVar6(context, segment, segment.characters, row->other_digits, 1, value);
        case Coding::Integer: {
            const std::uint64_t number = reader.Read(segment.bits);
            // Some GS1 keys bound the number below what its bits hold (a CPI serial, 12 digits).
            if (segment.digits > 0 && number >= kPowersOfTen[segment.digits]) {
                return Failure(context.epc, std::strcmp(segment.name, "serial") == 0
                                                ? VELMORA_EPC_BAD_SERIAL
                                                : VELMORA_EPC_FIELD_RANGE)
                       << "the " << segment.name << " " << number << " has more than the "
                       << std::uint64_t{segment.digits} << " digits that " << context.scheme.name
                       << " allows";
            }
            value.AppendDecimal(number);
            return VELMORA_EPC_OK;
        }
        case Coding::FixedDigits: {
            const std::uint64_t number = reader.Read(segment.bits);
            if (number >= kPowersOfTen[segment.digits]) {
                return Failure(context.epc, VELMORA_EPC_FIELD_RANGE)
                       << "the " << segment.name << " " << number << " has more than "
                       << std::uint64_t{segment.digits} << " digits";
            }
            // Written at the full count, because EncodeFields accepts this coding only at exactly
            // that length.
            value.AppendDecimal(number, segment.digits);
            return VELMORA_EPC_OK;
        }
        case Coding::NumericString: {
            const std::uint64_t number = reader.Read(segment.bits);
            char digits[24];
            Text text(digits, sizeof digits);
            text.AppendDecimal(number);
            const std::string_view written = text.View();
            // The 1 in front preserves the serial's leading zeros: 10042 stands for the serial
            // 0042. A lone 1 would be an empty serial and is refused, and the 1 is why the length
            // may reach digits + 1.
            if (written[0] != '1' || written.size() < 2 || written.size() > segment.digits + 1u) {
                return Failure(context.epc, VELMORA_EPC_BAD_SERIAL)
                       << "the " << segment.name << " field holds " << number
                       << ", which is no serial of up to " << std::uint64_t{segment.digits}
                       << " digits (written as 1 followed by the digits)";
            }
            value.Append(written.substr(1));
            return VELMORA_EPC_OK;
        }
        case Coding::String7:
            return ReadString7(context, segment, segment.bits, segment.digits, value);
        case Coding::Cage8:
        case Coding::Cage6:
            return ReadCage(context, segment, value);
        case Coding::Var6:
            return ReadVar6(context, segment, segment.characters, segment.digits, segment.minimum,
                            value);
        case Coding::Reserved:
            if (reader.Read(segment.bits) != 0) {
                return Failure(context.epc, VELMORA_EPC_NONZERO_PADDING)
                       << "the " << std::uint64_t{segment.bits} << " reserved bits of "
                       << context.scheme.name << " are not zero";
            }
            return VELMORA_EPC_OK;
    }
    return VELMORA_EPC_OK;
}

// Only the 6-bit strings bring a set of their own. Digits and CAGE codes contain nothing that
// needs an escape, so Gs1 serves them as well.
CharacterSet EscapeSetOf(const Segment& segment) {
    switch (segment.coding) {
        case Coding::PartVar6:
        case Coding::Var6:
            return segment.characters;
        default:
            return CharacterSet::Gs1;
    }
}

// Needs the filter and the fields already stored. The filter goes into the tag URI only, and the
// partition into neither, as the length of the company prefix implies it.
void WriteUris(const Scheme& scheme, velmora_epc& out) {
    Text pure(out.pure_uri, sizeof out.pure_uri);
    Text tag(out.tag_uri, sizeof out.tag_uri);
    pure.Append("urn:epc:id:");
    pure.Append(scheme.uri_name);
    pure.Append(':');
    tag.Append("urn:epc:tag:");
    tag.Append(scheme.name);
    tag.Append(':');
    if (scheme.filter_bits > 0) {
        tag.AppendDecimal(static_cast<std::uint64_t>(out.filter));
        tag.Append('.');
    }
    int field = 0;
    for (unsigned i = 0; i < scheme.segment_count; ++i) {
        const Segment& segment = scheme.segments[i];
        // field stays behind i from here on, because Decode stores no value for reserved segments;
        // one shared index would pair values with the wrong segments.
        if (segment.coding == Coding::Reserved) continue;
        if (field > 0) {
            pure.Append('.');
            tag.Append('.');
        }
        const std::string_view value = out.fields[field].value;
        AppendEscaped(pure, EscapeSetOf(segment), value);
        AppendEscaped(tag, EscapeSetOf(segment), value);
        ++field;
    }
}

}  // namespace

// bytes must hold bit_count bits. After a failure scheme is VELMORA_EPC_NONE and field_count is 0,
// while header, filter and partition keep what had been read by then.
int Decode(const std::uint8_t* bytes, std::size_t bit_count, velmora_epc& out) {
    out.status = VELMORA_EPC_OK;
    out.scheme = VELMORA_EPC_NONE;
    out.scheme_name = "";
    out.header = -1;
    out.bits = static_cast<int>(bit_count);
    out.filter = -1;
    out.partition = -1;
    out.field_count = 0;
    out.pure_uri[0] = out.tag_uri[0] = out.element_string[0] = out.message[0] = '\0';
    WriteRawUri(bytes, bit_count, out);

    if (bit_count == 0) return Failure(out, VELMORA_EPC_EMPTY) << "no EPC bits";
    if (bit_count < 8) {
        return Failure(out, VELMORA_EPC_LENGTH) << "only " << std::uint64_t{bit_count}
                                                << " bits: an EPC starts with an 8-bit header";
    }
    out.header = bytes[0];
    // Comes before the lookup, so that blank memory is reported as empty and not as an unknown
    // header.
    if (out.header == 0) {
        return Failure(out, VELMORA_EPC_EMPTY) << "header 0x00: the EPC bank holds no EPC";
    }
    const Scheme* scheme = SchemeByHeader(bytes[0]);
    if (scheme == nullptr) {
        Failure failure(out, VELMORA_EPC_UNKNOWN_HEADER);
        failure << "header ";
        failure.Hex(bytes[0]);
        if (bytes[0] >= 0xF0 && bytes[0] <= 0xFC) {
            return failure << " is one of the schemes with Digital Link data, which this codec "
                              "does not decode";
        }
        return failure << " names no EPC scheme";
    }
    // Surplus bits are accepted: EncodeFields itself fills up to 16-bit words, so a 198-bit EPC
    // can arrive as 208 bits. RestIsZero later demands that the surplus is zero.
    if (!scheme->variable && bit_count < scheme->bits) {
        return Failure(out, VELMORA_EPC_LENGTH)
               << scheme->name << " has " << std::uint64_t{scheme->bits} << " bits, the EPC "
               << std::uint64_t{bit_count};
    }
    BitReader reader(bytes, bit_count);
    reader.Read(8);
    if (scheme->filter_bits > 0) {
        if (!reader.Has(scheme->filter_bits)) {
            return Failure(out, VELMORA_EPC_LENGTH) << "the EPC ends within its filter value";
        }
        out.filter = static_cast<int>(reader.Read(scheme->filter_bits));
    }
    const PartitionRow* row = nullptr;
    if (scheme->partitions != nullptr) {
        if (!reader.Has(3)) {
            return Failure(out, VELMORA_EPC_LENGTH) << "the EPC ends within its partition value";
        }
        out.partition = static_cast<int>(reader.Read(3));
        // Three bits reach 7, but the rows are numbered 0 to 6; a 7 would index past the table.
        if (out.partition > 6) {
            return Failure(out, VELMORA_EPC_BAD_PARTITION)
                   << "partition value " << std::uint64_t(out.partition) << " does not exist (0-6)";
        }
        row = &scheme->partitions[out.partition];
    }
    // A variable scheme's shortest form, for the fixed parts read before the first end mark.
    if (scheme->variable) {
        // The 14 are header, filter and partition; then come the prefix, an end mark of 6 bits and
        // a 40-bit serial, so a 24-bit prefix needs 84 bits. The other sum is the header, 6 filter
        // bits, six 6-bit CAGE characters and two end marks.
        const std::size_t fixed_bits = scheme->id == VELMORA_EPC_CPI_VAR && row != nullptr
                                           ? 14u + row->prefix_bits + 6 + 40
                                           : 8u + 6 + 36 + 12;
        if (bit_count < fixed_bits) {
            return Failure(out, VELMORA_EPC_LENGTH)
                   << scheme->name << " needs at least " << std::uint64_t{fixed_bits}
                   << " bits, the EPC has " << std::uint64_t{bit_count};
        }
    }
    FieldContext context{*scheme, row, out, reader};
    for (unsigned i = 0; i < scheme->segment_count; ++i) {
        const Segment& segment = scheme->segments[i];
        if (segment.coding == Coding::Reserved) {
            // Reserved bits are only checked and ReadSegment appends nothing for them, so one byte
            // is enough.
            char unused[1];
            Text none(unused, sizeof unused);
            if (const int status = ReadSegment(context, segment, none); status != VELMORA_EPC_OK) {
                out.field_count = 0;
                return status;
            }
            continue;
        }
        velmora_epc_field& field = out.fields[out.field_count];
        field.name = segment.coding == Coding::CompanyPrefix ? "company_prefix" : segment.name;
        Text value(field.value, sizeof field.value);
        // A string of variable length before this number may have used up the bits that the
        // minimum length counted on, so they are checked once more.
        if (segment.coding == Coding::Integer && !reader.Has(segment.bits)) {
            out.field_count = 0;
            return Failure(out, VELMORA_EPC_LENGTH) << "the EPC ends within its " << segment.name;
        }
        if (const int status = ReadSegment(context, segment, value); status != VELMORA_EPC_OK) {
            out.field_count = 0;
            return status;
        }
        ++out.field_count;
    }
    // The reader now stands behind the last segment, however long that was, so only fill bits can
    // be left.
    if (!reader.RestIsZero()) {
        out.field_count = 0;
        return Failure(out, VELMORA_EPC_NONZERO_PADDING)
               << "set bits after the end of the " << scheme->name << " EPC";
    }
    // Set only now, so a scheme in the result means that the checks above have passed. The two
    // calls below work from the stored filter and fields.
    out.scheme = scheme->id;
    out.scheme_name = scheme->name;
    WriteUris(*scheme, out);
    AddKey(*scheme, out);
    return VELMORA_EPC_OK;
}

}  // namespace velmora::epc
