/*
 * Decodes a tag's EPC into a shared, read-only identity, held both as JSON fields and as
 * ready-made JSON text. DecodeIdentity gives null for hex the codec refuses, and AddIdentity
 * accepts that null and adds nothing.
 */
#include "gateway/tag_identity.h"

#include <velmora/epc.h>

namespace velmora::gateway {

std::shared_ptr<const TagIdentity> DecodeIdentity(const std::string& epc_hex) {
    velmora_epc epc;
    if (velmora_epc_decode_hex(epc_hex.data(), epc_hex.size(), &epc) != VELMORA_EPC_OK) {
        return nullptr;
    }
    auto identity = std::make_shared<TagIdentity>();
    identity->scheme = epc.scheme_name;
    identity->pure_uri = epc.pure_uri;
    if (const char* prefix = velmora_epc_field_value(&epc, "company_prefix")) {
        identity->company_prefix = prefix;
    }
    if (const char* gtin = velmora_epc_field_value(&epc, "gtin")) identity->gtin = gtin;
    nlohmann::ordered_json& fields = identity->fields;
    fields["scheme"] = epc.scheme_name;
    if (epc.filter >= 0) fields["filter"] = epc.filter;
    fields["pure_uri"] = epc.pure_uri;
    fields["tag_uri"] = epc.tag_uri;
    if (epc.element_string[0] != '\0') {
        fields["element_string"] = epc.element_string;
        char link[768];
        if (velmora_epc_digital_link(&epc, nullptr, link, sizeof link) == VELMORA_EPC_OK) {
            fields["digital_link"] = link;
        }
    }
    // These come last, so a scheme field named like a key set above replaces its value.
    for (int i = 0; i < epc.field_count; ++i)
        fields[epc.fields[i].name] = epc.fields[i].value;
    const std::string object = fields.dump();  // {"scheme":...}: its members after a comma
    // Drops the outer braces: {"scheme":"x"} becomes ,"scheme":"x". The object is never empty, as
    // scheme is set above, so the leading comma has a member after it.
    identity->json_members = "," + object.substr(1, object.size() - 2);
    return identity;
}

void AddIdentity(const TagIdentity* identity, nlohmann::ordered_json& json) {
    if (identity == nullptr) return;
    for (const auto& [key, value] : identity->fields.items())
        json[key] = value;
}

}  // namespace velmora::gateway
