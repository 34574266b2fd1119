// A tag's identity in the gateway: what its EPC means (the library's EPC codec), decoded once
// when the tag table first sees the tag, shown in every tag and event, and filtered on.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace velmora::gateway {

struct TagIdentity {
    std::string scheme;  // "sgtin-96"
    std::string pure_uri;
    std::string company_prefix;  // "" for the schemes without one
    std::string gtin;            // SGTIN only
    // scheme, filter, pure_uri, tag_uri, element_string, digital_link and the scheme's fields
    nlohmann::ordered_json fields;
    // The same as JSON members, each after a comma (`,"scheme":"sgtin-96",...`): what an event's
    // JSON gets, with no work per event beyond the copy.
    std::string json_members;
};

// The identity of an EPC given in hex; null when it is not a GS1 EPC.
std::shared_ptr<const TagIdentity> DecodeIdentity(const std::string& epc_hex);

// Adds the identity's fields (nothing without one) to a tag's or an event's JSON.
void AddIdentity(const TagIdentity* identity, nlohmann::ordered_json& json);

}  // namespace velmora::gateway
