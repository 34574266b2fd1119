// The EPCIS form of the business events: the ObjectEvent of each kind of event with its place's
// step, disposition, read point and location, the time in the place's zone, the identity as
// configured; the document around them; the event ids; the webhook body and its signature.
#include "gateway/business/epcis.h"

#include <gtest/gtest.h>

#include "gateway/business/formats.h"
#include "gateway/business/identity.h"

namespace velmora::gateway::business {
namespace {

using json = nlohmann::json;

// The three time offsets differ on purpose (+00:00 overall, -05:00 for the dock, +01:00 for the
// door), so the eventTime a test expects shows whose offset was used.
BusinessOptions Places() {
    BusinessOptions places;
    places.time_zone = "+00:00";
    ZoneConfig dock;
    dock.name = "dock";
    dock.read_point = "urn:epc:id:sgln:0614141.00777.2";
    dock.biz_location = "urn:epc:id:sgln:0614141.00777.0";
    dock.biz_step = "storing";
    dock.disposition = "in_progress";
    dock.time_zone = "-05:00";
    places.zones = {dock};
    DoorConfig door;
    door.name = "door3";
    door.read_point = "urn:epc:id:sgln:0614141.00777.3";
    // The door gives no inside location of its own. Naming the zone is what lets an inward pass
    // take the dock's biz_location, the identifier ending in .00777.0.
    door.inside.zone = "dock";
    door.outside_location = "urn:epc:id:sgln:0614141.00001.0";
    // Only the inward side gets a disposition, so the outward test can check that the key is left
    // out rather than written empty.
    door.inward_disposition = "in_progress";
    door.time_zone = "+01:00";
    places.doors = {door};
    return places;
}

// Builds the event as the JSON that ObjectEventOf reads. The caller supplies the keys that name
// the place: "door" with "direction", or "zone".
json Event(const std::string& type, json extra) {
    json event = {{"id", 7},
                  {"type", type},
                  {"reader", "r"},
                  {"epc", "3034257BF400B7800000A001"},
                  {"uri", "urn:epc:id:sgtin:0614141.812345.40961"},
                  {"digital_link", "https://id.gs1.org/01/00614141123452/21/40961"},
                  {"time_ms", 1798882937123},  // 2027-01-02T09:42:17.123Z
                  {"event_id", "urn:uuid:00000000-0000-5000-8000-000000000001"}};
    // Merges at the top level, and a key in `extra` replaces one set above.
    event.update(extra);
    return event;
}

TEST(Epcis, APassInwardIsAnObservationArrivingAtTheInsideLocation) {
    const auto object =
        ObjectEventOf(Event("door_passed", {{"door", "door3"}, {"direction", "in"}}), Places());
    // The result is dereferenced from here on, so an empty one has to end the test.
    ASSERT_TRUE(object);
    EXPECT_EQ((*object)["type"], "ObjectEvent");
    EXPECT_EQ((*object)["action"], "OBSERVE");
    // Places() sets no step for the door, so "arriving" is what an inward pass gets by default.
    EXPECT_EQ((*object)["bizStep"], "arriving");
    EXPECT_EQ((*object)["disposition"], "in_progress");
    EXPECT_EQ((*object)["readPoint"]["id"], "urn:epc:id:sgln:0614141.00777.3");
    EXPECT_EQ((*object)["bizLocation"]["id"], "urn:epc:id:sgln:0614141.00777.0");  // the dock's
    // The event is at 09:42:17.123Z. The door's own +01:00 takes precedence over the overall
    // +00:00 and gives 10:42.
    EXPECT_EQ((*object)["eventTime"], "2027-01-02T10:42:17.123+01:00");
    EXPECT_EQ((*object)["eventTimeZoneOffset"], "+01:00");
    EXPECT_EQ((*object)["eventID"], "urn:uuid:00000000-0000-5000-8000-000000000001");
    EXPECT_EQ((*object)["epcList"], json::array({"urn:epc:id:sgtin:0614141.812345.40961"}));
}

TEST(Epcis, EachKindOfEventTakesItsPlacesTerms) {
    const BusinessOptions places = Places();
    const auto out =
        ObjectEventOf(Event("door_passed", {{"door", "door3"}, {"direction", "out"}}), places);
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)["bizStep"], "departing");
    EXPECT_FALSE(out->contains("disposition"));  // none configured for outward
    // The outside of the door names no zone, so the location comes from outside_location.
    EXPECT_EQ((*out)["bizLocation"]["id"], "urn:epc:id:sgln:0614141.00001.0");

    const auto entered = ObjectEventOf(Event("zone_entered", {{"zone", "dock"}}), places);
    ASSERT_TRUE(entered);
    EXPECT_EQ((*entered)["bizStep"], "storing");
    EXPECT_EQ((*entered)["bizLocation"]["id"], "urn:epc:id:sgln:0614141.00777.0");
    // The same instant in the dock's -05:00: 09:42 becomes 04:42.
    EXPECT_EQ((*entered)["eventTime"], "2027-01-02T04:42:17.123-05:00");

    const auto left = ObjectEventOf(Event("zone_left", {{"zone", "dock"}}), places);
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->contains("bizLocation"));  // it is no longer there
    EXPECT_EQ((*left)["readPoint"]["id"], "urn:epc:id:sgln:0614141.00777.2");

    // Three events that have no EPCIS form and must give an empty result instead of a partial
    // object: a zone that is not configured, a type that is neither a door nor a zone event, and
    // an event without the identity URI that epcList needs.
    EXPECT_FALSE(ObjectEventOf(Event("zone_entered", {{"zone", "nowhere"}}), places));
    EXPECT_FALSE(ObjectEventOf(Event("seen", json::object()), places));
    json no_uri = Event("zone_entered", {{"zone", "dock"}});
    no_uri.erase("uri");
    EXPECT_FALSE(ObjectEventOf(no_uri, places));

    BusinessOptions links = places;
    // Nothing but this switch differs from the zone_entered case above, so the change in epcList
    // is due to it alone.
    links.digital_link = true;
    const auto linked = ObjectEventOf(Event("zone_entered", {{"zone", "dock"}}), links);
    EXPECT_EQ((*linked)["epcList"][0], "https://id.gs1.org/01/00614141123452/21/40961");
}

TEST(Epcis, TheDocumentHoldsTheEventsWithTheStandardContext) {
    const auto object = ObjectEventOf(Event("zone_entered", {{"zone", "dock"}}), Places());
    // The same object goes in twice and both must be kept, as the count of 2 below checks. The
    // second argument is the creation time in milliseconds, written in UTC.
    const json document = json::parse(EpcisDocument({*object, *object}, 1798882937123));
    EXPECT_EQ(document["@context"][0], kEpcisContext);
    EXPECT_EQ(document["type"], "EPCISDocument");
    EXPECT_EQ(document["schemaVersion"], "2.0");
    EXPECT_EQ(document["creationDate"], "2027-01-02T09:42:17.123Z");
    EXPECT_EQ(document["epcisBody"]["eventList"].size(), 2u);
}

spool::Record Body(const std::string& bytes) {
    spool::Record record;
    record.bytes = bytes;
    return record;
}

TEST(Epcis, TimesIdsAndSignatures) {
    // The offset is in minutes, and zero is written as Z, not +00:00.
    EXPECT_EQ(TimeWithOffset(0, 0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(TimeWithOffset(999, 330), "1970-01-01T05:30:00.999+05:30");
    // A negative offset carries the date back over midnight and the epoch. The sign belongs to the
    // whole offset: -90 minutes is -01:30.
    EXPECT_EQ(TimeWithOffset(0, -90), "1969-12-31T22:30:00.000-01:30");

    const std::string id = EventId("door_passed|E1|door3|1000|in|r|1");
    EXPECT_EQ(id, EventId("door_passed|E1|door3|1000|in|r|1"));  // the same event, the same id
    EXPECT_NE(id, EventId("door_passed|E1|door3|1000|out|r|1"));
    // 9 characters of "urn:uuid:" and 36 of UUID. The fixed positions read below rely on this
    // length.
    ASSERT_EQ(id.size(), 45u);
    EXPECT_EQ(id.substr(0, 9), "urn:uuid:");
    // The version digit is at offset 14 of the UUID, and 9 + 14 = 23. The variant digit is at
    // offset 19, hence 28 below.
    EXPECT_EQ(id[23], '5');  // version 5 (name-based, SHA-1)
    EXPECT_NE(std::string("89ab").find(id[28]), std::string::npos);  // the RFC 4122 variant

    // RFC 4231, test case 2.
    EXPECT_EQ(HmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");

    const HttpRequest hook =
        WebhookRequest({Body(R"({"id":1})"), Body(R"({"id":2})")}, "key", "X-Sig");
    EXPECT_EQ(hook.body, R"({"events":[{"id":1},{"id":2}]})");
    ASSERT_EQ(hook.headers.size(), 1u);
    EXPECT_EQ(hook.headers[0].first, "X-Sig");
    // The signature covers the whole body with its "events" wrapper, not the single records, so a
    // receiver can check it over the bytes it got.
    EXPECT_EQ(hook.headers[0].second, "sha256=" + HmacSha256Hex("key", hook.body));
}

TEST(Identity, AGs1EpcIsWrittenAsItsPureIdentityAndAnyOtherAsItsRawUri) {
    const Identity identity = IdentityOf("3074257BF7194E4000001A85", "https://id.gs1.org");
    EXPECT_EQ(identity.uri, "urn:epc:id:sgtin:0614141.812345.6789");
    // The leading 8 of item reference 812345 moves to the front of the GTIN, then come 0614141,
    // 12345 and the check digit 8.
    EXPECT_EQ(identity.digital_link, "https://id.gs1.org/01/80614141123458/21/6789");
    // An unknown header decodes to no scheme: its raw form, and no Digital Link.
    const Identity raw = IdentityOf("0000", "");
    EXPECT_EQ(raw.uri.rfind("urn:epc:raw:", 0), 0u);
    EXPECT_EQ(raw.digital_link, "");
}

}  // namespace
}  // namespace velmora::gateway::business
