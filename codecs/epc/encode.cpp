/*
 * Builds the binary EPC from a URI (EncodeUri) or from a GS1 element string or Digital Link
 * (EncodeGs1). Both cut their input into field texts in the order of the scheme's segments.
 * EncodeFamily looks for a scheme that carries them, and EncodeFields writes the bits of one
 * scheme; a tag URI names its scheme and goes to EncodeFields directly. A raw URI bypasses both,
 * its hex digits being copied as they are. The bit count, byte count and hex text are filled in
 * last, so a refused input leaves them zero even if some bytes are already written.
 */
#include "encode.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bits.h"
#include "characters.h"
#include "gs1_keys.h"
#include "schemes.h"
#include "text.h"

namespace velmora::epc {

namespace {

using Values = std::vector<std::string>;

// Stores the status on construction and the text as it is streamed in; the conversion to int lets
// a chain be returned as the status. The next EncodeFields call on the same result wipes both,
// which is how EncodeFamily discards the refusal of an earlier candidate.
class Failure {
  public:
    Failure(velmora_epc_binary& out, int status)
        : out_(out), message_(out.message, sizeof out.message) {
        out.status = status;
    }
    Failure& operator<<(std::string_view text) {
        message_.Append(text);
        return *this;
    }
    Failure& operator<<(std::uint64_t value) {
        message_.AppendDecimal(value);
        return *this;
    }
    operator int() const { return out_.status; }

  private:
    velmora_epc_binary& out_;
    Text message_;
};

bool AllDigits(std::string_view text) {
    // An empty text is no number. A caller that permits an empty field, as PartDigits does, has to
    // test for that itself.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The value of a string of digits, false when it passes 2^64.
bool ParseNumber(std::string_view digits, std::uint64_t& value) {
    // Expects digits only, as other characters would give meaningless values; callers test with
    // AllDigits first. An empty text gives 0.
    value = 0;
    for (char c : digits) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Tested before multiplying, because the product could wrap round. After
        // 1844674407370955161 a 5 is still accepted and gives 2^64 - 1, while a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

bool Fits(std::uint64_t value, unsigned bits) {
    // The test for 64 comes first because shifting a 64-bit value by 64 is undefined. With 38 bits
    // the largest number that fits is 274,877,906,943.
    return bits >= 64 || value < (1ull << bits);
}

// Writes text as a plain binary number. The checks all come before the single write, so a refusal
// leaves the writer where it was. A max_digits of 0 means that only the bits limit the number. A
// refused serial gets a status of its own, chosen by the segment's name.
int EncodeNumber(velmora_epc_binary& out, const Scheme& scheme, const char* name,
                 std::string_view text, unsigned bits, unsigned max_digits, BitWriter& writer) {
    const bool serial = std::strcmp(name, "serial") == 0;
    const int status = serial ? VELMORA_EPC_BAD_SERIAL : VELMORA_EPC_FIELD_RANGE;
    if (!AllDigits(text)) {
        return Failure(out, status) << "the " << name << " '" << text << "' is not a number, and "
                                    << scheme.name << " carries only numbers there";
    }
    // The zeros would be lost: 0042 would be stored as 42, which is a different serial. A single 0
    // passes. The refusal lets EncodeFamily go on to another scheme, which may carry the text as
    // characters.
    if (text.size() > 1 && text[0] == '0') {
        return Failure(out, status)
               << "the " << name << " '" << text << "' has leading zeros, which " << scheme.name
               << " cannot carry";
    }
    std::uint64_t value = 0;
    // The order matters: ParseNumber must fill value before Fits looks at it.
    if ((max_digits > 0 && text.size() > max_digits) || !ParseNumber(text, value) ||
        !Fits(value, bits)) {
        Failure failure(out, status);
        failure << "the " << name << " " << text << " is more than " << scheme.name << " carries (";
        if (max_digits > 0) failure << std::uint64_t{max_digits} << " digits, ";
        return failure << std::uint64_t{bits} << " bits)";
    }
    writer.Write(value, bits);
    return VELMORA_EPC_OK;
}

// Writes each character as soon as it is checked, and adds no end mark or fill, since these differ
// by coding and belong to the caller. A refusal halfway leaves the earlier characters in the
// buffer; EncodeFields then returns before it sets the lengths.
int EncodeCharacters(velmora_epc_binary& out, const Scheme& scheme, const char* name,
                     std::string_view text, CharacterSet set, unsigned width, unsigned minimum,
                     unsigned maximum, BitWriter& writer) {
    if (text.size() < minimum) {
        return Failure(out, VELMORA_EPC_SYNTAX) << "the " << name << " is empty";
    }
    if (text.size() > maximum) {
        return Failure(out, std::strcmp(name, "serial") == 0 ? VELMORA_EPC_BAD_SERIAL
                                                             : VELMORA_EPC_FIELD_RANGE)
               << "the " << name << " has " << std::uint64_t{text.size()} << " characters, "
               << scheme.name << " carries at most " << std::uint64_t{maximum};
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!Allowed(set, c, i == 0)) {
            Failure failure(out, VELMORA_EPC_BAD_CHARACTER);
            failure << "the " << name << " holds ";
            // Bytes outside 0x21 to 0x7E, such as a space or a part of a UTF-8 sequence, are named
            // by their number instead of being quoted.
            if (static_cast<unsigned char>(c) >= 0x21 && static_cast<unsigned char>(c) < 0x7F) {
                failure << "'" << std::string_view(&text[i], 1) << "'";
            } else {
                failure << "the byte " << std::uint64_t{static_cast<unsigned char>(c)};
            }
            return failure << ", a character " << scheme.name << " does not allow there";
        }
        // Six bits keep the low part of the ASCII code: 'A' (0x41) becomes 1 and '7' (0x37) stays
        // 0x37. No character of the 6-bit sets gives 0, so the end mark cannot be mistaken for
        // one. SixBitCharacter reverses this.
        writer.Write(
            width == 7 ? static_cast<unsigned char>(c) : (static_cast<unsigned char>(c) & 0x3F),
            width);
    }
    return VELMORA_EPC_OK;
}

// values has one text for each segment that is not reserved, in table order and without the
// filter. It is taken by value because surplus parts may be joined below, while EncodeFamily needs
// its own list unchanged for the next candidate.
int EncodeFields(const Scheme& scheme, int filter, Values values, velmora_epc_binary& out) {
    std::memset(&out, 0, sizeof out);
    out.scheme = scheme.id;
    std::size_t expected = 0;
    for (unsigned i = 0; i < scheme.segment_count; ++i) {
        if (scheme.segments[i].coding != Coding::Reserved) ++expected;
    }
    // A '.' in the last field (a serial or asset reference of GS1 characters) is its own.
    const Coding last = scheme.segments[scheme.segment_count - 1].coding;
    if (values.size() > expected && expected > 0 &&
        (last == Coding::String7 || last == Coding::PartString)) {
        // Joining from the back puts the dots where they were: with 3 fields expected, A, B, C, D,
        // E becomes A, B, C, D.E and then A, B, C.D.E.
        while (values.size() > expected) {
            values[values.size() - 2] += "." + values.back();
            values.pop_back();
        }
    }
    if (values.size() != expected) {
        return Failure(out, VELMORA_EPC_SYNTAX)
               << scheme.uri_name << " has " << std::uint64_t{expected} << " fields, the input "
               << std::uint64_t{values.size()};
    }
    // A negative filter means that none was given; 0 is written then.
    if (filter < 0) filter = 0;
    // Three filter bits allow 0 to 7, since 1 << 3 is 8. Without filter bits the limit is 1, so
    // only 0 passes.
    if (static_cast<unsigned>(filter) >= (1u << scheme.filter_bits) &&
        !(scheme.filter_bits == 0 && filter == 0)) {
        return Failure(out, VELMORA_EPC_BAD_FILTER)
               << "filter " << std::uint64_t(filter) << ": " << scheme.name << " carries "
               << (scheme.filter_bits == 0 ? std::string_view("no filter")
                                           : std::string_view("filter values 0-"))
               << (scheme.filter_bits == 0 ? std::uint64_t{0}
                                           : std::uint64_t((1u << scheme.filter_bits) - 1));
    }
    // A write that does not fit is dropped and remembered by the writer, so the segments below
    // need no capacity check of their own; one test after the loop catches it.
    BitWriter writer(out.bytes, 8 * sizeof out.bytes);
    writer.Write(scheme.header, 8);
    if (scheme.filter_bits > 0) writer.Write(static_cast<unsigned>(filter), scheme.filter_bits);
    const PartitionRow* row = nullptr;
    std::size_t field = 0;
    for (unsigned i = 0; i < scheme.segment_count; ++i) {
        const Segment& segment = scheme.segments[i];
        // Reserved segments take no text, so field does not advance here and stays in step with
        // values.
        if (segment.coding == Coding::Reserved) {
            writer.Write(0, segment.bits);
            continue;
        }
        const std::string_view text = values[field++];
        int status = VELMORA_EPC_OK;
        // Handling the company prefix is what sets row, so in a scheme's table it must stand
        // before the segments sized by it. Without this test they would use a null row.
        if (SizedByPartition(segment.coding) && segment.coding != Coding::CompanyPrefix &&
            row == nullptr) {
            return Failure(out, VELMORA_EPC_BAD_PARTITION)
                   << "the " << segment.name << " of " << scheme.name
                   << " comes before its company prefix";
        }
        switch (segment.coding) {
            case Coding::CompanyPrefix: {
                if (!AllDigits(text)) {
                    return Failure(out, VELMORA_EPC_SYNTAX)
                           << "the company prefix '" << text << "' is not all digits";
                }
                // The number of digits selects the row, so leading zeros count: 0614141 has 7
                // digits. The row's index is the partition value, written in 3 bits ahead of the
                // prefix, which is where Decode looks for it.
                for (int p = 0; p < 7; ++p) {
                    if (scheme.partitions[p].prefix_digits == text.size())
                        row = &scheme.partitions[p];
                }
                if (row == nullptr) {
                    return Failure(out, VELMORA_EPC_BAD_PARTITION)
                           << "a company prefix of " << std::uint64_t{text.size()}
                           << " digits: it has 6 to 12";
                }
                std::uint64_t value = 0;
                ParseNumber(text, value);
                writer.Write(static_cast<std::uint64_t>(row - scheme.partitions), 3);
                writer.Write(value, row->prefix_bits);
                break;
            }
            case Coding::PartDigits: {
                // When the row leaves zero digits for this part, the text must be empty.
                // ParseNumber then gives 0 and the field's bits are still written, so the
                // following segments keep their places.
                if (text.size() != row->other_digits || (!text.empty() && !AllDigits(text))) {
                    return Failure(out, VELMORA_EPC_FIELD_RANGE)
                           << "the " << segment.name << " '" << text << "' must be "
                           << std::uint64_t{row->other_digits}
                           << " digits beside a company prefix of "
                           << std::uint64_t{row->prefix_digits};
                }
                std::uint64_t value = 0;
                ParseNumber(text, value);
                writer.Write(value, row->other_bits);
                break;
            }
            case Coding::PartInteger:
                status = EncodeNumber(out, scheme, segment.name, text, row->other_bits,
                                      row->other_digits, writer);
                break;
            case Coding::PartString: {
                // The start is kept because the fill depends on how many characters were written;
                // together they must take exactly the bits that the row gives this part.
                const std::size_t start = writer.Position();
                status = EncodeCharacters(out, scheme, segment.name, text, CharacterSet::Gs1, 7, 1,
                                          row->other_digits, writer);
                writer.Write(0,
                             static_cast<unsigned>(row->other_bits - (writer.Position() - start)));
                break;
            }
            case Coding::PartVar6:
                status = EncodeCharacters(out, scheme, segment.name, text, segment.characters, 6, 1,
                                          row->other_digits, writer);
                // The end mark. ReadVar6 requires it even after a string of the greatest length,
                // since nothing else tells where the field stops.
                writer.Write(0, 6);
                break;
            case Coding::Integer:
                status = EncodeNumber(out, scheme, segment.name, text, segment.bits, segment.digits,
                                      writer);
                break;
            case Coding::FixedDigits: {
                std::uint64_t value = 0;
                if (text.size() != segment.digits || !AllDigits(text)) {
                    return Failure(out, VELMORA_EPC_FIELD_RANGE)
                           << "the " << segment.name << " '" << text << "' must be "
                           << std::uint64_t{segment.digits} << " digits";
                }
                ParseNumber(text, value);
                writer.Write(value, segment.bits);
                break;
            }
            case Coding::NumericString: {
                if (!AllDigits(text) || text.size() > segment.digits) {
                    return Failure(out, VELMORA_EPC_BAD_SERIAL)
                           << "the " << segment.name << " '" << text << "': " << scheme.name
                           << " carries 1 to " << std::uint64_t{segment.digits} << " digits";
                }
                std::uint64_t value = 0;
                // The 1 in front preserves leading zeros: the serial 0042 is stored as 10042, and
                // ReadSegment takes the 1 off again. Without it 42 and 0042 would be the same
                // number.
                ParseNumber("1" + std::string(text), value);
                writer.Write(value, segment.bits);
                break;
            }
            case Coding::String7: {
                const std::size_t start = writer.Position();
                status = EncodeCharacters(out, scheme, segment.name, text, CharacterSet::Gs1, 7, 1,
                                          segment.digits, writer);
                // Six characters in a 140-bit field use 42 bits, so 98 zero bits follow. After a
                // refusal the fill is still written, but the status is returned right behind the
                // switch.
                writer.Write(0, static_cast<unsigned>(segment.bits - (writer.Position() - start)));
                break;
            }
            case Coding::Cage8:
            case Coding::Cage6: {
                const unsigned width = segment.coding == Coding::Cage8 ? 8 : 6;
                if (text.size() != 5 && text.size() != 6) {
                    return Failure(out, VELMORA_EPC_FIELD_RANGE)
                           << "the CAGE code or DoDAAC '" << text << "' must be 5 or 6 characters";
                }
                for (char c : text) {
                    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
                        return Failure(out, VELMORA_EPC_BAD_CHARACTER)
                               << "the CAGE code or DoDAAC '" << text
                               << "' holds a character other than A-Z and 0-9";
                    }
                }
                // Five characters are brought to six with a space in front, so the field keeps its
                // fixed width. ReadCage drops the space again.
                if (text.size() == 5) writer.Write(0x20, width);
                for (char c : text)
                    writer.Write(width == 8 ? unsigned(c) : (unsigned(c) & 0x3F), width);
                break;
            }
            case Coding::Var6:
                // A minimum of 0 permits an empty text here, unlike in the partition-sized form
                // above; the field is then just its end mark.
                status = EncodeCharacters(out, scheme, segment.name, text, segment.characters, 6,
                                          segment.minimum, segment.digits, writer);
                writer.Write(0, 6);
                break;
            case Coding::Reserved:
                break;
        }
        // Catches the refusals of the helper functions, which only set status; the checks made
        // directly in the switch have returned already.
        if (status != VELMORA_EPC_OK) return status;
    }
    const std::size_t bits = writer.Position();
    if (writer.Overflowed()) {
        return Failure(out, VELMORA_EPC_FIELD_RANGE) << "the identity does not fit " << scheme.name;
    }
    out.bits = static_cast<int>(bits);
    // Rounded up to whole 16-bit words: 96 bits give 12 bytes, 198 bits give 26. The bits behind
    // the EPC are still zero from the memset, as Decode demands of fill bits.
    out.byte_count = (bits + 15) / 16 * 2;
    Text hex(out.hex, sizeof out.hex);
    for (std::size_t i = 0; i < out.byte_count; ++i)
        hex.AppendHexByte(out.bytes[i]);
    out.status = VELMORA_EPC_OK;
    return VELMORA_EPC_OK;
}

// Both letter cases are accepted. -1 marks a character that is no hex digit, and callers use the
// same value for a digit missing at the end of the text.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Splits the URI's fields at '.', undoing the %HH escapes; a character that must be escaped
// but is not is refused.
int SplitFields(std::string_view text, velmora_epc_binary& out, Values& values) {
    // Starting with one empty field makes n dots give n + 1 fields. Two dots in a row keep an
    // empty field between them, which a part of zero digits needs.
    values.assign(1, std::string());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only a literal dot separates fields. One written as %2E is decoded below and stays
        // inside its field.
        if (c == '.') {
            values.emplace_back();
        } else if (c == '%') {
            const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return Failure(out, VELMORA_EPC_SYNTAX)
                       << "a '%' not followed by two hex digits at position "
                       << std::uint64_t{i + 1};
            }
            // The decoded character is not compared with a character set here; EncodeFields does
            // that, as it knows the scheme and the segment.
            values.back().push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (MustEscape(CharacterSet::Gs1, c) || c == '#') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // Spells out the escape for the message: '/' is 0x2F, so the text shows %2F.
            const char escape[3] = {'%', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
            return Failure(out, VELMORA_EPC_BAD_CHARACTER)
                   << "'" << std::string_view(&text[i], 1) << "' must be written "
                   << std::string_view(escape, 3) << " in a URI";
        } else {
            values.back().push_back(c);
        }
    }
    return VELMORA_EPC_OK;
}

// prefix must be given in lower case, as only text is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Copies the hex digits into the byte array without looking at header or fields. out must be
// zeroed beforehand, because the digits are ORed in and the fill up to a 16-bit word is not
// written at all.
int EncodeRaw(std::string_view rest, velmora_epc_binary& out) {
    const std::size_t dot = rest.find('.');
    std::uint64_t bits = 0;
    // Each test guards the ones after it: the dot must exist before the text is cut there, the
    // digits be checked before they are parsed, and a character be present behind the dot before
    // it is compared with 'x'.
    if (dot == std::string_view::npos || !AllDigits(rest.substr(0, dot)) ||
        !ParseNumber(rest.substr(0, dot), bits) || dot + 1 >= rest.size() ||
        (rest[dot + 1] != 'x' && rest[dot + 1] != 'X')) {
        return Failure(out, VELMORA_EPC_SYNTAX)
               << "a raw URI is urn:epc:raw:BITS.xHEX (hexadecimal digits)";
    }
    const std::string_view hex = rest.substr(dot + 2);
    // The digit count must match the bits exactly: 96 bits need (96 + 3) / 4 = 24 digits and 198
    // bits need 50. The upper limit keeps the loop below inside the byte array.
    if (bits == 0 || bits > 8 * sizeof out.bytes || hex.size() != (bits + 3) / 4) {
        return Failure(out, VELMORA_EPC_LENGTH)
               << "a raw URI of " << bits << " bits has " << std::uint64_t{(bits + 3) / 4}
               << " hex digits (at most 496 bits), this one " << std::uint64_t{hex.size()};
    }
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const int value = HexValue(hex[i]);
        if (value < 0)
            return Failure(out, VELMORA_EPC_SYNTAX) << "'" << hex << "' is not hexadecimal";
        // The digit at an even position is the high half of its byte: "3A" gives 3 << 4 = 0x30
        // first and then 0x3A.
        out.bytes[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? value << 4 : value);
    }
    out.bits = static_cast<int>(bits);
    out.byte_count = (bits + 15) / 16 * 2;
    Text text(out.hex, sizeof out.hex);
    for (std::size_t i = 0; i < out.byte_count; ++i)
        text.AppendHexByte(out.bytes[i]);
    return VELMORA_EPC_OK;
}

// Encodes `values` in the scheme asked for, or in the first of the family's schemes that
// carries them; the last scheme's refusal is the answer when none does.
int EncodeFamily(std::string_view uri_name, int scheme, int filter, const Values& values,
                 velmora_epc_binary& out) {
    // Room for four schemes of one family. The name is passed with its length, because the view
    // may point into a longer URI and need not end in a zero byte.
    const Scheme* candidates[4];
    const int count = SchemesOfUriName(uri_name.data(), uri_name.size(), candidates, 4);
    if (count == 0) {
        std::memset(&out, 0, sizeof out);
        return Failure(out, VELMORA_EPC_SYNTAX) << "no EPC scheme is named '" << uri_name << "'";
    }
    if (scheme != VELMORA_EPC_NONE) {
        const Scheme* named = SchemeById(scheme);
        // A scheme asked for must belong to the identity's family. It is then the only one tried,
        // so its refusal is final.
        if (named == nullptr || uri_name != named->uri_name) {
            std::memset(&out, 0, sizeof out);
            return Failure(out, VELMORA_EPC_SCHEME_MISMATCH)
                   << "a " << uri_name << " identity cannot be written as "
                   << (named ? named->name : "an unknown scheme");
        }
        return EncodeFields(*named, filter, values, out);
    }
    int status = VELMORA_EPC_SYNTAX;
    for (int i = 0; i < count; ++i) {
        status = EncodeFields(*candidates[i], filter, values, out);
        // A bad filter or partition ends the search, so that message is the one reported. After
        // other refusals, such as letters in a numeric serial, the next candidate gets its turn
        // with a result cleared by EncodeFields.
        if (status == VELMORA_EPC_OK || status == VELMORA_EPC_BAD_FILTER ||
            status == VELMORA_EPC_BAD_PARTITION) {
            break;
        }
    }
    return status;
}

}  // namespace

// uri_text must be a zero-terminated string. A filter below 0 means that none was given, and
// VELMORA_EPC_NONE leaves the choice of scheme open. The result is cleared first, which EncodeRaw
// and the early failures depend on.
int EncodeUri(const char* uri_text, int scheme, int filter, velmora_epc_binary& out) {
    std::memset(&out, 0, sizeof out);
    const std::string_view uri(uri_text);
    if (StartsWithNoCase(uri, "urn:epc:raw:")) {
        if (scheme != VELMORA_EPC_NONE || filter >= 0) {
            return Failure(out, VELMORA_EPC_SCHEME_MISMATCH)
                   << "a raw URI is written as it is: no scheme or filter applies";
        }
        return EncodeRaw(uri.substr(12), out);
    }
    const bool pure = StartsWithNoCase(uri, "urn:epc:id:");
    const bool tag = StartsWithNoCase(uri, "urn:epc:tag:");
    if (!pure && !tag) {
        return Failure(out, VELMORA_EPC_SYNTAX)
               << "'" << uri.substr(0, 40)
               << "' is no EPC URI: urn:epc:id:..., urn:epc:tag:... or urn:epc:raw:...";
    }
    // Skips the prefix that matched: "urn:epc:id:" has 11 characters, "urn:epc:tag:" has 12.
    const std::string_view rest = uri.substr(pure ? 11 : 12);
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        return Failure(out, VELMORA_EPC_SYNTAX) << "the URI has no ':' after its scheme's name";
    }
    const std::string_view name = rest.substr(0, colon);
    Values values;
    if (const int status = SplitFields(rest.substr(colon + 1), out, values);
        status != VELMORA_EPC_OK) {
        return status;
    }
    if (pure) return EncodeFamily(name, scheme, filter, values, out);

    const Scheme* tag_scheme = SchemeByName(name.data(), name.size());
    if (tag_scheme == nullptr) {
        return Failure(out, VELMORA_EPC_SYNTAX) << "no EPC scheme is named '" << name << "'";
    }
    if (scheme != VELMORA_EPC_NONE && scheme != tag_scheme->id) {
        return Failure(out, VELMORA_EPC_SCHEME_MISMATCH)
               << "the tag URI names " << tag_scheme->name << ", not the scheme asked for";
    }
    if (tag_scheme->filter_bits > 0) {
        std::uint64_t uri_filter = 0;
        // The size test comes first, so that values[0] is known to have a field behind it. Two
        // digits are the most accepted here; whether the scheme's filter bits can hold the number
        // is checked in EncodeFields.
        if (values.size() < 2 || !AllDigits(values[0]) || values[0].size() > 2 ||
            !ParseNumber(values[0], uri_filter)) {
            return Failure(out, VELMORA_EPC_SYNTAX)
                   << "a tag URI's first field is the filter value, a number";
        }
        // A filter passed by the caller takes precedence over the one in the URI. The URI's field
        // is removed in both cases, so that values lines up with the segments.
        if (filter < 0) filter = static_cast<int>(uri_filter);
        values.erase(values.begin());
    }
    return EncodeFields(*tag_scheme, filter, values, out);
}

namespace {

// One application identifier with its value, both as text. Values from a Digital Link are already
// percent-decoded.
struct ElementString {
    std::string ai;
    std::string value;
};

// This list decides what is accepted and also where a value ends, since in an element string only
// a parenthesised entry of it begins a new element.
constexpr const char* kKnownAis[] = {"00",   "01",   "21",  "414", "254",  "8003", "8004",
                                     "8018", "8017", "253", "255", "8010", "8011", "8006"};

bool KnownAi(std::string_view ai) {
    for (const char* known : kKnownAis) {
        if (ai == known) return true;
    }
    return false;
}

// A malformed escape sets ok to false and returns what was decoded so far. ok is not set to true
// here, so the caller must start with true.
std::string PercentDecode(std::string_view text, bool& ok) {
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                ok = false;
                return value;
            }
            value.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            value.push_back(text[i]);
        }
    }
    return value;
}

// Leaving the loop early keeps i short of the text's end, which the test behind the loop turns
// into a syntax error. The elements keep the order of the text, and EncodeGs1 takes the first one
// as the key.
int ParseElementString(std::string_view text, std::vector<ElementString>& out,
                       velmora_epc_binary& binary) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '(') break;
        const std::size_t close = text.find(')', i);
        if (close == std::string_view::npos) break;
        const std::string_view ai = text.substr(i + 1, close - i - 1);
        if (!KnownAi(ai)) {
            return Failure(binary, VELMORA_EPC_SYNTAX)
                   << "the application identifier (" << ai << ") is not one an EPC carries";
        }
        // The value runs to the next "(AI)" of a known identifier.
        std::size_t end = close + 1;
        // A parenthesis can belong to the value: in (21)A(10)B the 10 is not in the list, so the
        // value is A(10)B, while (21)A(254)B is split at the 254. A rejected '(' is stepped over
        // and the search goes on.
        for (;;) {
            end = text.find('(', end);
            if (end == std::string_view::npos) break;
            const std::size_t next = text.find(')', end);
            if (next != std::string_view::npos && KnownAi(text.substr(end + 1, next - end - 1)))
                break;
            ++end;
        }
        if (end == std::string_view::npos) end = text.size();
        out.push_back({std::string(ai), std::string(text.substr(close + 1, end - close - 1))});
        i = end;
    }
    if (i != text.size() || out.empty()) {
        return Failure(binary, VELMORA_EPC_SYNTAX)
               << "an element string is (AI)value(AI)value..., a Digital Link URI "
                  "https://host/AI/value/...";
    }
    return VELMORA_EPC_OK;
}

// Expects "://" in the text, which the caller has tested. Without a '/' behind the host the path
// is empty and the link is refused below. Query and fragment are cut off, so identifiers given
// there are not read.
int ParseDigitalLink(std::string_view text, std::vector<ElementString>& out,
                     velmora_epc_binary& binary) {
    const std::size_t scheme = text.find("://");
    std::size_t path = text.find('/', scheme + 3);
    std::string_view rest = path == std::string_view::npos ? std::string_view() : text.substr(path);
    const std::size_t end = rest.find_first_of("?#");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    std::vector<std::string_view> segments;
    // rest begins with a '/' in each round. Splitting comes before percent-decoding, so a %2F
    // inside a value does not cut it in two.
    while (!rest.empty()) {
        rest.remove_prefix(1);
        const std::size_t slash = rest.find('/');
        segments.push_back(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // The key starts at the first segment that is a primary key's identifier (a base may have a
    // path of its own).
    std::size_t first = 0;
    // 21, 254 and 8011 only add to a key and cannot start one. For a path /shop/01/..., first
    // becomes 1.
    while (first < segments.size() && !(KnownAi(segments[first]) && segments[first] != "21" &&
                                        segments[first] != "254" && segments[first] != "8011")) {
        ++first;
    }
    // From the key on, identifiers and values must come in pairs, which keeps segments[i + 1] in
    // range below. A trailing '/' adds an empty segment, makes the number odd and is refused.
    if (first == segments.size() || (segments.size() - first) % 2 != 0) {
        return Failure(binary, VELMORA_EPC_SYNTAX)
               << "the Digital Link URI has no /AI/value pairs of a key an EPC carries";
    }
    for (std::size_t i = first; i < segments.size(); i += 2) {
        if (!KnownAi(segments[i])) {
            return Failure(binary, VELMORA_EPC_SYNTAX)
                   << "the application identifier " << segments[i] << " is not one an EPC carries";
        }
        bool ok = true;
        std::string value = PercentDecode(segments[i + 1], ok);
        if (!ok)
            return Failure(binary, VELMORA_EPC_SYNTAX) << "a '%' not followed by two hex digits";
        // A GTIN-8, -12 or -13 is the GTIN-14 with leading zeros.
        if (segments[i] == "01" && value.size() < 14 && AllDigits(value)) {
            // 8 digits get 6 zeros in front. Only links are filled up like this; in an element
            // string (01) must have its 14 digits.
            value.insert(0, 14 - value.size(), '0');
        }
        out.push_back({std::string(segments[i]), std::move(value)});
    }
    return VELMORA_EPC_OK;
}

// The first element with the identifier is taken. The pointer leads into elements and holds only
// as long as that vector is not changed.
const std::string* Find(const std::vector<ElementString>& elements, std::string_view ai) {
    for (const ElementString& element : elements) {
        if (element.ai == ai) return &element.value;
    }
    return nullptr;
}

// Looks at the first characters only, as many as digits says, and accepts a longer value because a
// serial may follow; callers compare the full size where nothing may. With with_check the last of
// these digits must equal CheckDigit of those before it. After success the caller can cut
// substrings within this length.
int CheckKey(velmora_epc_binary& out, std::string_view ai, const std::string& value,
             std::size_t digits, bool with_check) {
    if (value.size() < digits || !AllDigits(std::string_view(value).substr(0, digits))) {
        return Failure(out, VELMORA_EPC_SYNTAX)
               << "(" << ai << ") starts with " << std::uint64_t{digits} << " digits";
    }
    if (with_check &&
        CheckDigit(std::string_view(value).substr(0, digits - 1)) != value[digits - 1]) {
        return Failure(out, VELMORA_EPC_CHECK_DIGIT)
               << "the check digit of (" << ai << ") " << std::string_view(value).substr(0, digits)
               << " is not " << std::string_view(&value[digits - 1], 1) << " but "
               << std::string_view(
                      std::string(1, CheckDigit(std::string_view(value).substr(0, digits - 1))));
    }
    return VELMORA_EPC_OK;
}

}  // namespace

// prefix_length must come from the caller, because a GS1 key does not show where its company
// prefix ends. The first element decides the family and how the key is cut. Check digits are
// verified and then left out of values, and elements that a branch does not look up are ignored.
int EncodeGs1(const char* text_in, int prefix_length, int scheme, int filter,
              velmora_epc_binary& out) {
    std::memset(&out, 0, sizeof out);
    const std::string_view text(text_in);
    if (prefix_length < 6 || prefix_length > 12) {
        return Failure(out, VELMORA_EPC_BAD_PREFIX_LENGTH)
               << "a company prefix of " << std::uint64_t(prefix_length < 0 ? 0 : prefix_length)
               << " digits: it has 6 to 12";
    }
    const std::size_t length = static_cast<std::size_t>(prefix_length);
    std::vector<ElementString> elements;
    const int parsed = text.find("://") != std::string_view::npos
                           ? ParseDigitalLink(text, elements, out)
                           : ParseElementString(text, elements, out);
    if (parsed != VELMORA_EPC_OK) return parsed;

    // Reports a missing element itself, so on a null result the caller only has to return
    // out.status.
    auto need = [&](const char* ai, const char* what) -> const std::string* {
        const std::string* value = Find(elements, ai);
        if (value == nullptr) {
            Failure(out, VELMORA_EPC_SYNTAX)
                << "(" << ai << ") " << what << " is missing: an EPC needs it";
        }
        return value;
    };
    // substr throws when from lies behind the string's end, so the branches below run CheckKey
    // before they cut the key.
    auto sub = [](const std::string& s, std::size_t from, std::size_t count) {
        return s.substr(from, count);
    };
    const std::string& primary = elements.front().ai;
    const std::string& key = elements.front().value;
    Values values;
    std::string family;
    int status = VELMORA_EPC_OK;
    if (primary == "01" || primary == "8006") {
        const bool itip = primary == "8006";
        if ((status = CheckKey(out, primary, key, 14, true)) != VELMORA_EPC_OK) return status;
        if (key.size() != (itip ? 18u : 14u) || !AllDigits(key)) {
            return Failure(out, VELMORA_EPC_SYNTAX)
                   << "(" << primary << ") has " << (itip ? "18" : "14") << " digits";
        }
        const std::string* serial = need("21", "the serial");
        if (serial == nullptr) return out.status;
        // The first digit moves in front of the item digits. With a prefix of 7 digits,
        // 80614141123458 gives 0614141 and 8 + 12345 = 812345; the last 8 is the check digit and
        // is dropped.
        values = {sub(key, 1, length), sub(key, 0, 1) + sub(key, 1 + length, 12 - length)};
        if (itip) {
            // The four digits behind the 14-digit key are two separate fields of two digits each,
            // placed before the serial.
            values.push_back(sub(key, 14, 2));
            values.push_back(sub(key, 16, 2));
        }
        values.push_back(*serial);
        family = itip ? "itip" : "sgtin";
    } else if (primary == "00" || primary == "8018" || primary == "8017") {
        const bool sscc = primary == "00";
        if ((status = CheckKey(out, primary, key, 18, true)) != VELMORA_EPC_OK) return status;
        if (key.size() != 18)
            return Failure(out, VELMORA_EPC_SYNTAX) << "(" << primary << ") has 18 digits";
        if (sscc) {
            // Here too the first digit goes in front of the reference: a prefix of 7 leaves 16 - 7
            // = 9 digits, so the second field has 10.
            values = {sub(key, 1, length), sub(key, 0, 1) + sub(key, 1 + length, 16 - length)};
        } else {
            // There is no leading digit to move: the 17 digits before the check digit are the
            // prefix and the reference.
            values = {sub(key, 0, length), sub(key, length, 17 - length)};
        }
        family = sscc ? "sscc" : (primary == "8018" ? "gsrn" : "gsrnp");
    } else if (primary == "414") {
        if ((status = CheckKey(out, primary, key, 13, true)) != VELMORA_EPC_OK) return status;
        if (key.size() != 13) return Failure(out, VELMORA_EPC_SYNTAX) << "(414) has 13 digits";
        const std::string* extension = Find(elements, "254");
        // Without a (254) element the extension is 0. A prefix of 12 digits leaves 12 - 12 = 0 for
        // the second field, which is then an empty text.
        values = {sub(key, 0, length), sub(key, length, 12 - length), extension ? *extension : "0"};
        family = "sgln";
    } else if (primary == "8003") {
        if ((status = CheckKey(out, primary, key, 14, true)) != VELMORA_EPC_OK) return status;
        if (key[0] != '0') return Failure(out, VELMORA_EPC_SYNTAX) << "(8003) starts with a 0";
        if (key.size() == 14) {
            return Failure(out, VELMORA_EPC_BAD_SERIAL) << "a GRAI without a serial has no EPC";
        }
        // Index 0 is the leading 0 tested above and index 13 the check digit, so the prefix starts
        // at 1 and the serial at 14.
        values = {sub(key, 1, length), sub(key, 1 + length, 12 - length), key.substr(14)};
        family = "grai";
    } else if (primary == "253" || primary == "255") {
        if ((status = CheckKey(out, primary, key, 13, true)) != VELMORA_EPC_OK) return status;
        if (key.size() == 13) {
            return Failure(out, VELMORA_EPC_BAD_SERIAL)
                   << "a " << (primary == "253" ? "GDTI" : "GCN") << " without a serial has no EPC";
        }
        // The prefix and the reference share the first 12 digits, index 12 is the check digit, and
        // the serial starts at 13.
        values = {sub(key, 0, length), sub(key, length, 12 - length), key.substr(13)};
        family = primary == "253" ? "gdti" : "sgcn";
    } else if (primary == "8004" || primary == "8010") {
        // These keys are checked without a check digit, and only their prefix has to be digits.
        // What follows it has no fixed length and is left to the checks in EncodeFields.
        if ((status = CheckKey(out, primary, key, length, false)) != VELMORA_EPC_OK) return status;
        values = {sub(key, 0, length), key.substr(length)};
        if (primary == "8010") {
            const std::string* serial = need("8011", "the serial");
            if (serial == nullptr) return out.status;
            values.push_back(*serial);
        }
        family = primary == "8004" ? "giai" : "cpi";
    } else {
        return Failure(out, VELMORA_EPC_SYNTAX)
               << "(" << primary << ") is not the first element of a key an EPC carries";
    }
    return EncodeFamily(family, scheme, filter, values, out);
}

}  // namespace velmora::epc
