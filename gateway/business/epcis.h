// The EPCIS 2.0 JSON-LD form of the business events: one ObjectEvent (action OBSERVE) per
// event, with the place's business step, disposition, read point and business location, the
// event time in the place's time zone, the tag's identity and an eventID that stays the same
// for every copy of the event (a repository drops repeats by it); grouped into EPCISDocuments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gateway/business/places.h"

namespace velmora::gateway::business {

inline constexpr const char* kEpcisContext =
    "https://ref.gs1.org/standards/epcis/2.0.0/epcis-context.jsonld";

// The ObjectEvent of a business event as the gateway's event stream carries it (the fields of
// business_fields.h), or nothing when the event names a place `places` does not have.
std::optional<nlohmann::ordered_json> ObjectEventOf(const nlohmann::json& event,
                                                    const BusinessOptions& places);

// An EPCISDocument holding the events, made at creation_ms.
std::string EpcisDocument(const std::vector<nlohmann::ordered_json>& events,
                          std::int64_t creation_ms);

// "2027-01-02T11:02:17.123+01:00" for a time in ms since 1970 UTC and an offset in minutes
// (0: "...Z").
std::string TimeWithOffset(std::int64_t time_ms, int offset_minutes);

// A name-based UUID (version 5, SHA-1) as "urn:uuid:...": the same name, the same id.
std::string EventId(const std::string& name);

// HMAC-SHA256 of the body with the key, in lower-case hex.
std::string HmacSha256Hex(const std::string& key, const std::string& body);

}  // namespace velmora::gateway::business
