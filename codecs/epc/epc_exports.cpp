// The exported functions of include/velmora/epc.h.
#include <velmora/epc.h>

#include <cstring>
#include <string_view>

#include "decode.h"
#include "encode.h"
#include "gs1_keys.h"
#include "schemes.h"
#include "tag_memory.h"
#include "text.h"

using namespace velmora::epc;

// Cuts the arguments down to a form Decode can take and passes on its status. The caller's buffer
// must cover bit_count bits, counting a started byte as a whole one.
int velmora_epc_decode(const uint8_t* bytes, size_t bit_count, velmora_epc* out) {
    if (out == nullptr) return VELMORA_EPC_NULL_ARGUMENT;
    // A null buffer counts as zero bits whatever length came with it, so out still gets filled by
    // Decode instead of being left as it was.
    if (bytes == nullptr) bit_count = 0;
    // The cap is 2040 bits, the same 255 bytes that the hex variant can hold. Longer input is cut
    // to that length, not refused.
    constexpr size_t kLongestBits = size_t{8} * 255;
    if (bit_count > kLongestBits) bit_count = kLongestBits;
    // Stands in for a null buffer so that Decode gets a real address even when there are no bits
    // to read.
    static const std::uint8_t kNone[1] = {0};
    return Decode(bytes != nullptr ? bytes : kNone, bit_count, *out);
}

// Packs two digits into each byte, high half first, and passes four bits per digit. An odd count
// is allowed: "30A" becomes the bytes 0x30 0xA0 with a length of 12 bits.
int velmora_epc_decode_hex(const char* hex, size_t length, velmora_epc* out) {
    if (out == nullptr) return VELMORA_EPC_NULL_ARGUMENT;
    if (hex == nullptr) length = 0;
    std::uint8_t bytes[255] = {};
    // Digits after the 510th are not looked at, which keeps i / 2 inside the array.
    if (length > 2 * sizeof bytes) length = 2 * sizeof bytes;
    for (size_t i = 0; i < length; ++i) {
        const char c = hex[i];
        unsigned value;
        if (c >= '0' && c <= '9') {
            value = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            value = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            value = static_cast<unsigned>(c - 'a' + 10);
        } else {
            // Decode runs on zero bits first because it writes its own outcome into out; the
            // syntax status and message have to come after it to survive. Positions count from
            // one, so "3G" reports position 2.
            Decode(bytes, 0, *out);
            out->status = VELMORA_EPC_SYNTAX;
            Text message(out->message, sizeof out->message);
            message.Append("not hexadecimal: the character at position ");
            message.AppendDecimal(i + 1);
            return out->status;
        }
        // The OR relies on the array starting at zero: an even index sets the high half and the
        // next index fills in the low half.
        bytes[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? value << 4 : value);
    }
    return Decode(bytes, 4 * length, *out);
}

int velmora_epc_digital_link(const velmora_epc* epc, const char* base, char* out, size_t capacity) {
    if (epc == nullptr || out == nullptr || capacity == 0) return VELMORA_EPC_NULL_ARGUMENT;
    out[0] = '\0';
    const Scheme* scheme = SchemeById(epc->scheme);
    // An EPC that did not decode, or an unknown scheme, is not an error here: the caller gets OK
    // and an empty string, so it has to look at out as well as the status.
    if (epc->status != VELMORA_EPC_OK || scheme == nullptr) return VELMORA_EPC_OK;
    std::string_view prefix = base != nullptr ? base : "https://id.gs1.org";
    // WriteDigitalLink puts a slash before each part, so slashes at the end of the base would be
    // doubled. The empty test comes first because back() needs at least one character.
    while (!prefix.empty() && prefix.back() == '/')
        prefix.remove_suffix(1);
    Text text(out, capacity);
    WriteDigitalLink(*scheme, *epc, prefix, text);
    if (text.Overflowed()) {
        // A cut link could still look usable, so nothing of it is left in the buffer.
        out[0] = '\0';
        return VELMORA_EPC_BUFFER_TOO_SMALL;
    }
    return VELMORA_EPC_OK;
}

const char* velmora_epc_field_value(const velmora_epc* epc, const char* name) {
    if (epc == nullptr || name == nullptr) return nullptr;
    // The loop is bounded by the array size as well as by field_count, so a count that is too
    // large cannot lead past the array. The first match wins, and the pointer returned points into
    // epc, so it lives no longer than that struct.
    for (int i = 0; i < epc->field_count && i < VELMORA_EPC_MAX_FIELDS; ++i) {
        if (epc->fields[i].name != nullptr && std::strcmp(epc->fields[i].name, name) == 0) {
            return epc->fields[i].value;
        }
    }
    return nullptr;
}

const char* velmora_epc_scheme_name(int scheme) {
    const Scheme* found = SchemeById(scheme);
    return found != nullptr ? found->name : "";
}

int velmora_epc_scheme_of(const char* name) {
    if (name == nullptr) return VELMORA_EPC_NONE;
    const Scheme* found = SchemeByName(name, std::strlen(name));
    return found != nullptr ? found->id : VELMORA_EPC_NONE;
}

const char* velmora_epc_status_text(int status) {
    switch (status) {
        case VELMORA_EPC_OK:
            return "a valid GS1 EPC";
        case VELMORA_EPC_EMPTY:
            return "no EPC";
        case VELMORA_EPC_UNKNOWN_HEADER:
            return "unknown header";
        case VELMORA_EPC_LENGTH:
            return "the length does not fit the scheme";
        case VELMORA_EPC_BAD_PARTITION:
            return "a partition value that does not exist";
        case VELMORA_EPC_FIELD_RANGE:
            return "a field out of its range";
        case VELMORA_EPC_BAD_SERIAL:
            return "a serial the scheme cannot carry";
        case VELMORA_EPC_BAD_CHARACTER:
            return "a character outside the allowed set";
        case VELMORA_EPC_NONZERO_PADDING:
            return "set bits where the scheme has zeros";
        case VELMORA_EPC_CHECK_DIGIT:
            return "a check digit that does not match";
        case VELMORA_EPC_SYNTAX:
            return "not a URI, element string or hex EPC";
        case VELMORA_EPC_BAD_FILTER:
            return "a filter value the scheme cannot carry";
        case VELMORA_EPC_SCHEME_MISMATCH:
            return "the scheme cannot carry this identity";
        case VELMORA_EPC_BAD_PREFIX_LENGTH:
            return "a company prefix length outside 6-12";
        case VELMORA_EPC_BUFFER_TOO_SMALL:
            return "the output did not fit";
        case VELMORA_EPC_NULL_ARGUMENT:
            return "a null argument";
        default:
            return "unknown status";
    }
}

int velmora_epc_encode_uri(const char* uri, int scheme, int filter, velmora_epc_binary* out) {
    if (out == nullptr) return VELMORA_EPC_NULL_ARGUMENT;
    if (uri == nullptr) {
        // EncodeUri is not reached on this path, so the result is zeroed here to keep old contents
        // from passing for a new encoding. The status goes both into the struct and to the caller.
        std::memset(out, 0, sizeof *out);
        return out->status = VELMORA_EPC_NULL_ARGUMENT;
    }
    return EncodeUri(uri, scheme, filter, *out);
}

int velmora_epc_encode_gs1(const char* text, int company_prefix_length, int scheme, int filter,
                           velmora_epc_binary* out) {
    if (out == nullptr) return VELMORA_EPC_NULL_ARGUMENT;
    if (text == nullptr) {
        std::memset(out, 0, sizeof *out);
        return out->status = VELMORA_EPC_NULL_ARGUMENT;
    }
    return EncodeGs1(text, company_prefix_length, scheme, filter, *out);
}

void velmora_epc_pc_decode(uint16_t pc, velmora_epc_pc* out) {
    if (out != nullptr) DecodePc(pc, *out);
}

int velmora_epc_tid_decode(const uint8_t* bytes, size_t byte_count, velmora_epc_tid* out) {
    if (out == nullptr) return VELMORA_EPC_NULL_ARGUMENT;
    // Only the count is changed; the null pointer itself is passed on, so DecodeTid has to test
    // the count before it reads.
    if (bytes == nullptr) byte_count = 0;
    return DecodeTid(bytes, byte_count, *out);
}

const char* velmora_epc_mask_designer_list_date(void) {
    return MaskDesignerListDate();
}
