/*
 * Turns business events given as JSON into EPCIS 2.0 documents. ObjectEventOf finds the event's
 * zone or door by name, takes the business fields from its configuration and returns one
 * ObjectEvent, or nothing if the event cannot be expressed; EpcisDocument wraps a list of them.
 * TimeWithOffset formats the times for both. EventId and HmacSha256Hex stand apart and compute an
 * id from a name and a keyed digest of a body. No state is kept between calls, so equal input
 * gives equal output.
 */
#include "gateway/business/epcis.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>

namespace velmora::gateway::business {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// High four bits first, in lower case; the caller vouches that count bytes can be read.
std::string Hex(const unsigned char* bytes, std::size_t count) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// A missing key and a value that is not a string both give "", so a badly shaped event does not
// throw here and callers need to test only for empty.
std::string Text(const json& event, const char* key) {
    const auto found = event.find(key);
    return found != event.end() && found->is_string() ? found->get<std::string>() : "";
}

// The standard vocabulary's words stand as they are in JSON-LD (the context maps them);
// a URI of one's own goes as it is too.
void Put(ojson& object, const char* key, const std::string& value) {
    // An empty setting leaves the key out altogether instead of writing an empty string.
    if (!value.empty()) object[key] = value;
}

// EPCIS wants readPoint and bizLocation as objects with an id, not as bare strings.
void PutPlace(ojson& object, const char* key, const std::string& uri) {
    if (!uri.empty()) object[key] = ojson{{"id", uri}};
}

// The pointer leads into places, so it is good only while places lives unchanged. The first zone
// of that name wins.
const ZoneConfig* FindZone(const BusinessOptions& places, const std::string& name) {
    for (const ZoneConfig& zone : places.zones) {
        if (zone.name == name) return &zone;
    }
    return nullptr;
}

const DoorConfig* FindDoor(const BusinessOptions& places, const std::string& name) {
    for (const DoorConfig& door : places.doors) {
        if (door.name == name) return &door;
    }
    return nullptr;
}

// The bizLocation of a door's side: its own, else the zone's that makes the side.
std::string SideLocation(const BusinessOptions& places, const DoorConfig& door, bool inside) {
    const std::string& own = inside ? door.inside_location : door.outside_location;
    if (!own.empty()) return own;
    const DoorSide& side = inside ? door.inside : door.outside;
    // A side with neither a location of its own nor a zone ends in "", and PutPlace then omits
    // bizLocation.
    if (const ZoneConfig* zone = side.zone.empty() ? nullptr : FindZone(places, side.zone)) {
        return zone->biz_location;
    }
    return "";
}

}  // namespace

// Shifts the time by the offset and formats the result as if it were UTC, so the machine's own
// time zone plays no part. Time 0 with offset 60 gives 01:00:00.000+01:00.
std::string TimeWithOffset(std::int64_t time_ms, int offset_minutes) {
    std::int64_t local_ms = time_ms + std::int64_t(offset_minutes) * 60000;
    std::int64_t seconds = local_ms / 1000;
    int millis = static_cast<int>(local_ms % 1000);
    // Division rounds toward zero, so times before 1970 need a borrow. For -1 the remainder -1
    // becomes 999 and second 0 becomes -1, which prints as 23:59:59.999.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char tail[32];
    if (offset_minutes == 0) {
        std::snprintf(tail, sizeof tail, ".%03dZ", millis);
    } else {
        // The sign is written separately because -30 / 60 is 0 and would lose it; this way -30
        // gives -00:30.
        const int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
        std::snprintf(tail, sizeof tail, ".%03d%c%02d:%02d", millis, offset_minutes < 0 ? '-' : '+',
                      magnitude / 60, magnitude % 60);
    }
    return std::string(text) + tail;
}

// Builds a version 5 UUID: SHA-1 over the namespace and then the name, cut to 16 bytes. The same
// name gives the same id, so a repeated event can be recognised; changing the namespace bytes
// would change the ids.
std::string EventId(const std::string& name) {
    // The namespace of these names: a UUID of the gateway's own (random, fixed).
    static const unsigned char kNamespace[16] = {0x6f, 0x1d, 0x2c, 0x8e, 0x4b, 0x3a, 0x4f, 0x51,
                                                 0x9c, 0x0e, 0x7d, 0x52, 0xa1, 0x93, 0x44, 0x2b};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    EVP_DigestUpdate(context, kNamespace, sizeof kNamespace);
    EVP_DigestUpdate(context, name.data(), name.size());
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    // The top four bits become the version, 5, and below the top two bits of byte 8 become the
    // variant, binary 10. For example 0xA7 turns into 0x57 here, and 0xFF into 0xBF there.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x50);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
    const std::string hex = Hex(digest, 16);
    return "urn:uuid:" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

// Gives 64 hex digits for the exact bytes of body, so a body serialised again afterwards may no
// longer match.
std::string HmacSha256Hex(const std::string& key, const std::string& body) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), mac, &length);
    return Hex(mac, length);
}

std::optional<ojson> ObjectEventOf(const json& event, const BusinessOptions& places) {
    const std::string type = Text(event, "type");
    const std::string uri = Text(event, "uri");
    const std::string link = Text(event, "digital_link");
    const auto time = event.find("time_ms");
    // The uri is required even where the digital link is what ends up in epcList.
    if (uri.empty() || time == event.end() || !time->is_number_integer()) return std::nullopt;
    // From 1970 to the year 9999: what an event time can be.
    if (time->is_number_unsigned() ? time->get<std::uint64_t>() > 253402300799999u
                                   : time->get<std::int64_t>() < 0) {
        return std::nullopt;
    }

    // Fields left empty here are omitted at the end, which is how door_returned comes out with a
    // read point but no step, disposition or location.
    std::string biz_step, disposition, read_point, biz_location;
    std::string time_zone = places.time_zone;
    if (type == "zone_entered" || type == "zone_left" || type == "zone_moved") {
        const ZoneConfig* zone = FindZone(places, Text(event, "zone"));
        if (zone == nullptr) return std::nullopt;
        biz_step = zone->biz_step;
        disposition = zone->disposition;
        read_point = zone->read_point;
        // A tag that left is no longer at the zone's business location.
        if (type != "zone_left") biz_location = zone->biz_location;
        if (!zone->time_zone.empty()) time_zone = zone->time_zone;
    } else if (type == "door_passed" || type == "door_returned") {
        const DoorConfig* door = FindDoor(places, Text(event, "door"));
        if (door == nullptr) return std::nullopt;
        // Anything but "in", a missing direction included, counts as outward.
        const bool inward = Text(event, "direction") == "in";
        read_point = door->read_point;
        if (type == "door_passed") {
            biz_step = inward ? door->inward_step : door->outward_step;
            disposition = inward ? door->inward_disposition : door->outward_disposition;
            // The location is the side the tag has arrived at: the inside one after an inward
            // pass.
            biz_location = SideLocation(places, *door, inward);
        }
        if (!door->time_zone.empty()) time_zone = door->time_zone;
    } else {
        return std::nullopt;
    }
    int offset = 0;
    // eventTime and eventTimeZoneOffset both come from this one time_zone, the place's own if set,
    // else the general one.
    ParseTimeZone(time_zone, &offset);

    ojson object;
    object["type"] = "ObjectEvent";
    object["eventTime"] = TimeWithOffset(time->get<std::int64_t>(), offset);
    object["eventTimeZoneOffset"] = time_zone;
    const std::string id = Text(event, "event_id");
    if (!id.empty()) object["eventID"] = id;
    // The link replaces the URI only if the option is on and the event carries one; the list holds
    // exactly one entry either way.
    object["epcList"] = ojson::array({places.digital_link && !link.empty() ? link : uri});
    object["action"] = "OBSERVE";
    Put(object, "bizStep", biz_step);
    Put(object, "disposition", disposition);
    PutPlace(object, "readPoint", read_point);
    PutPlace(object, "bizLocation", biz_location);
    return object;
}

// creation_ms is passed in, not read from a clock, so building the same batch again gives the same
// bytes; ordered_json helps by keeping keys in insertion order. No events give an empty eventList.
// dump throws if a string is not valid UTF-8.
std::string EpcisDocument(const std::vector<ojson>& events, std::int64_t creation_ms) {
    ojson document;
    document["@context"] = ojson::array({kEpcisContext});
    document["type"] = "EPCISDocument";
    document["schemaVersion"] = "2.0";
    document["creationDate"] = TimeWithOffset(creation_ms, 0);
    document["epcisBody"]["eventList"] = events;
    return document.dump();
}

}  // namespace velmora::gateway::business
