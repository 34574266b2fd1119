/*
 * Builds the GS1 key of a decoded EPC and writes it out as an element string and as a Digital
 * Link. AddKey appends the key as one more field, with WriteKey joining it from the scheme's
 * fields, and then fills element_string. WriteDigitalLink works later on the same struct and takes
 * the last field as the key, so AddKey must have run before it. Both rely on field positions: the
 * company prefix is field 0, the reference is field 1, and further parts follow. A new key kind
 * needs a case in both functions as well as in KeyName and WriteKey.
 */
#include "gs1_keys.h"

#include <cstring>

#include "characters.h"

namespace velmora::epc {

namespace {

// The view points into epc and ends at the terminator. The index is not checked, so it has to fit
// the scheme's field layout.
std::string_view FieldOf(const velmora_epc& epc, int index) {
    return epc.fields[index].value;
}

// Adds a field named `name` to `epc`, returning its text for writing.
Text AddField(velmora_epc& epc, const char* name) {
    // Takes the next free slot without a bounds check, so the caller must leave room for one more
    // field. Only the pointer to the name is stored, so the name must outlive epc, as the literals
    // from KeyName do.
    velmora_epc_field& field = epc.fields[epc.field_count++];
    field.name = name;
    return Text(field.value, sizeof field.value);
}

// The digits of a key before its check digit, and the check digit.
void AppendWithCheck(Text& out, std::string_view a, std::string_view b, std::string_view c) {
    // The parts are joined here first because the check digit is computed over the whole run of
    // digits, not over each part.
    char digits[32];
    Text body(digits, sizeof digits);
    body.Append(a);
    body.Append(b);
    body.Append(c);
    out.Append(body.View());
    out.Append(CheckDigit(body.View()));
}

const char* KeyName(Key key) {
    switch (key) {
        case Key::Gtin:
            return "gtin";
        case Key::Sscc:
            return "sscc";
        case Key::Gln:
            return "gln";
        case Key::Grai:
            return "grai";
        case Key::Giai:
            return "giai";
        case Key::Gsrn:
            return "gsrn";
        case Key::Gsrnp:
            return "gsrnp";
        case Key::Gdti:
            return "gdti";
        case Key::Cpi:
            return "cpi";
        case Key::Gcn:
            return "gcn";
        case Key::Itip:
            return "itip";
        case Key::None:
            break;
    }
    return "";
}

// The key's value: the digits with the check digit (and, where the key carries it, the serial).
void WriteKey(Key key, const velmora_epc& epc, Text& out) {
    const std::string_view prefix = FieldOf(epc, 0);
    const std::string_view other = FieldOf(epc, 1);
    switch (key) {
        case Key::Gtin:
        case Key::Itip:
            // The first digit of the reference moves in front of the prefix. Prefix 0614141 with
            // reference 812345 gives 8061414112345, and check digit 8 makes it 80614141123458. The
            // reference must not be empty, since substr(1) would throw.
            AppendWithCheck(out, other.substr(0, 1), prefix, other.substr(1));
            if (key == Key::Itip) {
                // These two fields come after the check digit, which does not cover them.
                out.Append(FieldOf(epc, 2));
                out.Append(FieldOf(epc, 3));
            }
            break;
        case Key::Sscc:
        case Key::Gsrn:
        case Key::Gsrnp:
            if (key == Key::Sscc) {
                AppendWithCheck(out, other.substr(0, 1), prefix, other.substr(1));
            } else {
                AppendWithCheck(out, prefix, other, {});
            }
            break;
        case Key::Gln:
            AppendWithCheck(out, prefix, other, {});
            break;
        case Key::Grai:
            // The leading zero adds nothing to the weighted sum, so it lengthens the key by one
            // digit without changing the check digit.
            AppendWithCheck(out, "0", prefix, other);
            out.Append(FieldOf(epc, 2));
            break;
        case Key::Gdti:
        case Key::Gcn:
            AppendWithCheck(out, prefix, other, {});
            out.Append(FieldOf(epc, 2));
            break;
        case Key::Giai:
        case Key::Cpi:
            // These keys have no check digit. The serial of a Cpi is not part of its key either;
            // AddKey and WriteDigitalLink write it separately from field 2.
            out.Append(prefix);
            out.Append(other);
            break;
        case Key::None:
            break;
    }
}

}  // namespace

// Weights the digits 3, 1, 3 and so on from the right, and returns what is missing to the next
// multiple of ten. For "12" the sum is 3 * 2 + 1 = 7, so the result is '3'. For "55" the sum is
// 20, and the outer % 10 turns 10 into '0'. The input must be decimal digits only.
char CheckDigit(std::string_view digits) {
    unsigned sum = 0;
    bool three = true;
    // The test comes before the decrement, so the unsigned index reaches 0 in the body and an
    // empty input skips the loop.
    for (std::size_t i = digits.size(); i-- > 0;) {
        const unsigned digit = static_cast<unsigned>(digits[i] - '0');
        sum += three ? 3 * digit : digit;
        three = !three;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Call it once per decoded EPC, after the scheme's fields are in place: each call for a scheme
// with a key appends another field.
void AddKey(const Scheme& scheme, velmora_epc& epc) {
    if (scheme.key == Key::None) return;
    // Taken before AddField raises the count, so that scheme_fields - 1 still means the last field
    // of the scheme and not the key.
    const int scheme_fields = epc.field_count;
    Text key = AddField(epc, KeyName(scheme.key));
    WriteKey(scheme.key, epc, key);
    const std::string_view value = key.View();

    Text out(epc.element_string, sizeof epc.element_string);
    switch (scheme.key) {
        case Key::Gtin:
            out.Append("(01)");
            out.Append(value);
            out.Append("(21)");
            out.Append(FieldOf(epc, 2));
            break;
        case Key::Sscc:
            out.Append("(00)");
            out.Append(value);
            break;
        case Key::Gln:
            out.Append("(414)");
            out.Append(value);
            // An extension of "0" stands for none, so the (254) part is left out; WriteDigitalLink
            // applies the same rule.
            if (FieldOf(epc, 2) != "0") {
                out.Append("(254)");
                out.Append(FieldOf(epc, 2));
            }
            break;
        case Key::Grai:
            // WriteKey has already put the serial at the end of the value, so no separate part
            // follows. The same holds for Gdti and Gcn.
            out.Append("(8003)");
            out.Append(value);
            break;
        case Key::Giai:
            out.Append("(8004)");
            out.Append(value);
            break;
        case Key::Gsrn:
            out.Append("(8018)");
            out.Append(value);
            break;
        case Key::Gsrnp:
            out.Append("(8017)");
            out.Append(value);
            break;
        case Key::Gdti:
            out.Append("(253)");
            out.Append(value);
            break;
        case Key::Gcn:
            out.Append("(255)");
            out.Append(value);
            break;
        case Key::Cpi:
            out.Append("(8010)");
            out.Append(value);
            out.Append("(8011)");
            out.Append(FieldOf(epc, 2));
            break;
        case Key::Itip:
            out.Append("(8006)");
            out.Append(value);
            out.Append("(21)");
            out.Append(FieldOf(epc, scheme_fields - 1));
            break;
        case Key::None:
            break;
    }
}

void WriteDigitalLink(const Scheme& scheme, const velmora_epc& epc, std::string_view base,
                      Text& out) {
    // Returns before the base is written, so a scheme without a key leaves out untouched rather
    // than holding a bare base.
    if (scheme.key == Key::None) return;
    const std::string_view key = FieldOf(epc, epc.field_count - 1);
    // Values are percent-encoded because serials may hold characters that have a meaning in a URL,
    // such as a slash. The element string carries them as they are.
    auto path = [&](const char* ai, std::string_view value) {
        out.Append('/');
        out.Append(ai);
        out.Append('/');
        AppendPercentEncoded(out, value);
    };
    out.Append(base);
    switch (scheme.key) {
        case Key::Gtin:
            path("01", key);
            path("21", FieldOf(epc, 2));
            break;
        case Key::Sscc:
            path("00", key);
            break;
        case Key::Gln:
            path("414", key);
            if (FieldOf(epc, 2) != "0") path("254", FieldOf(epc, 2));
            break;
        case Key::Grai:
            path("8003", key);
            break;
        case Key::Giai:
            path("8004", key);
            break;
        case Key::Gsrn:
            path("8018", key);
            break;
        case Key::Gsrnp:
            path("8017", key);
            break;
        case Key::Gdti:
            path("253", key);
            break;
        case Key::Gcn:
            path("255", key);
            break;
        case Key::Cpi:
            path("8010", key);
            path("8011", FieldOf(epc, 2));
            break;
        case Key::Itip:
            path("8006", key);
            // Field 4 is the serial that AddKey reaches as scheme_fields - 1; the key appended
            // after it is field 5.
            path("21", FieldOf(epc, 4));
            break;
        case Key::None:
            break;
    }
}

}  // namespace velmora::epc
