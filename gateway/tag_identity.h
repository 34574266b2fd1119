// A tag's identity in the gateway: what its EPC means (the library's EPC codec), decoded once
// when the tag table first sees the tag, shown in every tag and event, and filtered on.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace velmora::gateway {

struct TagRecord;
struct TagFilter;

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

// Adds the record's identity fields (nothing without one) to a tag's or an event's JSON.
void AddIdentity(const TagRecord& record, nlohmann::ordered_json& json);

// The identity part of a filter: GTIN, company prefix, scheme (a name as "sgtin-96" or a
// family as "sgtin") and pure identity URI prefix. A record without an identity matches no
// identity filter.
bool MatchesIdentity(const TagRecord& record, const TagFilter& filter);

}  // namespace velmora::gateway
