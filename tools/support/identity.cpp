/*
 * Decodes EPC bytes with the library's codec and presents the result as short text or as JSON
 * fields. Both presentations test the decode status first, since a failed decode has no identity
 * to show.
 */
#include "support/identity.h"

#include <cstring>

namespace velmora::tool {

std::string IdentityText(const velmora_epc& epc) {
    if (epc.status != VELMORA_EPC_OK) return "";
    const char* gtin = velmora_epc_field_value(&epc, "gtin");
    const char* serial = velmora_epc_field_value(&epc, "serial");
    // Both fields are needed for the short form; an EPC lacking either falls through to its URI.
    if (gtin != nullptr && serial != nullptr) {
        return std::string("gtin ") + gtin + " serial " + serial;
    }
    return epc.pure_uri;
}

void AddIdentity(nlohmann::json& line, const velmora_epc& epc, const char* error_key) {
    if (epc.status != VELMORA_EPC_OK) {
        line[error_key] = epc.message;
        line["raw_uri"] = epc.raw_uri;
        return;
    }
    line["scheme"] = epc.scheme_name;
    // A negative filter or partition means the EPC has none, so the key is left out; 0 is a real
    // value and is written.
    if (epc.filter >= 0) line["filter"] = epc.filter;
    if (epc.partition >= 0) line["partition"] = epc.partition;
    line["pure_uri"] = epc.pure_uri;
    line["tag_uri"] = epc.tag_uri;
    line["raw_uri"] = epc.raw_uri;
    if (epc.element_string[0] != '\0') {
        line["element_string"] = epc.element_string;
        char link[768];
        if (velmora_epc_digital_link(&epc, nullptr, link, sizeof link) == VELMORA_EPC_OK) {
            line["digital_link"] = link;
        }
    }
    // Scheme fields go in last, so one sharing a name with a key already in the line would replace
    // it.
    for (int i = 0; i < epc.field_count; ++i)
        line[epc.fields[i].name] = epc.fields[i].value;
}

velmora_epc DecodeEpc(const std::vector<std::uint8_t>& bytes) {
    velmora_epc epc;
    // The codec takes the length in bits: 12 bytes are passed as 96.
    velmora_epc_decode(bytes.data(), bytes.size() * 8, &epc);
    return epc;
}

}  // namespace velmora::tool
