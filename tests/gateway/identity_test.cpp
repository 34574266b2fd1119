// Tag identities in the gateway: every tag of the API and every tag event (what the event
// stream and MQTT publish) carries the decoded EPC; the tag tables filter by GTIN, company
// prefix, scheme and pure identity URI prefix; `identities = false` leaves them out.
#include <vector>

#include "api_fixture.h"
#include "gateway/sse_stream.h"

namespace velmora::gateway::testing {
namespace {

using nlohmann::json;

// Checks the identity fields that the gateway adds to tags and tag events, and the filters built
// on them. The four EPCs below are the shared ground: Start() puts three GS1 tags on door and a
// foreign one on shelf, then waits until the gateway lists all four. Each test calls Start()
// first, and the expected counts follow from that layout. TagsWhere() then asks over HTTP, while
// EventsOf() reads the events straight from the gateway.
constexpr const char* kSgtin = "3074257BF7194E4000001A85";   // GTIN 80614141123458, serial 6789
constexpr const char* kSgtin2 = "3034257BF400B7800004CB2F";  // GTIN 00614141007349
constexpr const char* kSscc = "3174257BF4499602D2000000";
constexpr const char* kOther = "E2003412013050001000A001";  // not a GS1 EPC

// Every event so far, as the gateway hands them to its outputs (the event stream's ring and
// the MQTT publisher get the same Event).
std::vector<json> EventsOf(Gateway& gateway) {
    // The result is a snapshot, parsed again from the stored JSON text, so a caller that waits for
    // an event has to call this anew each time.
    std::vector<json> events;
    for (const auto& stored : gateway.events().After(0, 100000).events) {
        events.push_back(json::parse(stored->event.json));
    }
    return events;
}

class Identities : public ApiTest {
  protected:
    // The tags are placed before the server starts, and the wait covers both readers. A failed
    // ASSERT here only leaves Start(), not the test that called it.
    void Start(bool identities) {
        door->Place(kSgtin);
        door->Place(kSgtin2);
        door->Place(kSscc);
        shelf->Place(kOther);
        GatewayOptions options = DefaultReaders();
        options.identities = identities;
        Serve({}, options);
        ASSERT_TRUE(WaitUntil([&] { return gateway->Tags({}, true).size() == 4; }));
    }
    // Gives the EPCs as a JSON array in the order of the answer, so a result can be compared with
    // json(Epcs{...}). A filter that matches nothing must still answer 200, with an empty list.
    json TagsWhere(const std::string& query) {
        Answer answer = Get("/api/v1/tags?" + query);
        EXPECT_EQ(answer.status, 200) << answer.body;
        std::vector<std::string> epcs;
        for (const auto& tag : answer.json["tags"])
            epcs.push_back(tag["epc"]);
        return epcs;
    }
};

TEST_F(Identities, EveryTagCarriesItsDecodedEpc) {
    Start(true);
    Answer tags = Get("/api/v1/readers/door/tags");
    ASSERT_EQ(tags.status, 200);
    // Without this flag the test would pass if the tag were missing and the loop checked nothing.
    bool found = false;
    for (const auto& tag : tags.json["tags"]) {
        if (tag["epc"] != kSgtin) continue;
        found = true;
        EXPECT_EQ(tag["scheme"], "sgtin-96");
        EXPECT_EQ(tag["filter"], 3);
        EXPECT_EQ(tag["pure_uri"], "urn:epc:id:sgtin:0614141.812345.6789");
        EXPECT_EQ(tag["tag_uri"], "urn:epc:tag:sgtin-96:3.0614141.812345.6789");
        EXPECT_EQ(tag["element_string"], "(01)80614141123458(21)6789");
        EXPECT_EQ(tag["digital_link"], "https://id.gs1.org/01/80614141123458/21/6789");
        EXPECT_EQ(tag["company_prefix"], "0614141");
        EXPECT_EQ(tag["item_reference"], "812345");
        EXPECT_EQ(tag["serial"], "6789");
        // The GTIN is put together from the parts above: the 8 that leads the item reference, the
        // prefix 0614141, the remaining 12345 and the check digit 8.
        EXPECT_EQ(tag["gtin"], "80614141123458");
    }
    EXPECT_TRUE(found) << tags.body;
    // What is not a GS1 EPC has no identity fields.
    const json other = Get("/api/v1/readers/shelf/tags").json["tags"][0];
    EXPECT_EQ(other["epc"], kOther);
    EXPECT_FALSE(other.contains("pure_uri"));
    EXPECT_FALSE(other.contains("scheme"));
}

TEST_F(Identities, TheTagTablesFilterByIdentity) {
    Start(true);
    using Epcs = std::vector<std::string>;
    EXPECT_EQ(TagsWhere("gtin=80614141123458"), json(Epcs{kSgtin}));
    // Both SGTINs and the SSCC share this prefix.
    EXPECT_EQ(TagsWhere("company_prefix=0614141").size(), 3u);
    EXPECT_EQ(TagsWhere("scheme=sscc-96"), json(Epcs{kSscc}));
    // The family name without its size takes in sgtin-96, while the line above gives the scheme in
    // full.
    EXPECT_EQ(TagsWhere("scheme=sgtin").size(), 2u);
    EXPECT_EQ(TagsWhere("scheme=sgt").size(), 0u);  // a family is a whole name
    // The closing dot makes the item reference match as a whole, with any serial number after it.
    EXPECT_EQ(TagsWhere("pure_uri=urn:epc:id:sgtin:0614141.000734."), json(Epcs{kSgtin2}));
    // Filters are joined by "and": the tag exists, but on door.
    EXPECT_EQ(TagsWhere("gtin=80614141123458&reader=shelf").size(), 0u);
    Answer one = Get("/api/v1/readers/door/tags?scheme=sgtin-96&company_prefix=0614141");
    EXPECT_EQ(one.json["count"], 2);
    // A value of the wrong form or an unknown parameter is refused with 400, unlike a well-formed
    // filter that finds nothing: wrong length, a letter, a prefix that is too short, capitals, a
    // URI without its urn: start, and a misspelt name.
    for (const char* bad : {"gtin=123", "gtin=8061414112345X", "company_prefix=12345",
                            "scheme=SGTIN", "pure_uri=sgtin:1", "identity=1"}) {
        Answer refused = Get(std::string("/api/v1/tags?") + bad);
        EXPECT_EQ(refused.status, 400) << bad << ": " << refused.body;
    }
}

TEST_F(Identities, TagEventsCarryTheIdentityToEveryOutput) {
    Start(true);
    door->Place("3174257BF4499602D3000000");  // a new SSCC appears
    ASSERT_TRUE(WaitUntil([&] {
        for (const json& event : EventsOf(*gateway)) {
            if (event["type"] == "appeared" && event["epc"] == "3174257BF4499602D3000000")
                return true;
        }
        return false;
    }));
    int tag_events = 0;
    for (const json& event : EventsOf(*gateway)) {
        // State events are about a reader and have no tag to identify.
        if (event["type"] == "state") continue;
        ++tag_events;
        if (event["epc"] == "3174257BF4499602D3000000") {
            EXPECT_EQ(event["pure_uri"], "urn:epc:id:sscc:0614141.1234567891") << event;
            // The serial reference 1234567891 is split: its first digit goes in front of the
            // prefix, the other nine after it, and the check digit 5 ends the number.
            EXPECT_EQ(event["sscc"], "106141412345678915");
        } else if (event["epc"] == kSgtin) {
            EXPECT_EQ(event["gtin"], "80614141123458") << event;
        } else if (event["epc"] == kOther) {
            EXPECT_FALSE(event.contains("pure_uri")) << event;
        }
    }
    // Four tags from Start() and the new one; other tag events may add to that, so this is a lower
    // bound.
    EXPECT_GE(tag_events, 5);
}

TEST_F(Identities, TheEventStreamsSummariesNameEachTagsIdentity) {
    Start(true);
    StreamOptions options;
    options.summary_ms = 200;
    options.types = {"summary"};
    SseStream stream(gateway->events(), options);
    std::uint64_t dropped = 0;
    json summary;
    // At most 50 waits of 100 ms, so about 5 seconds.
    for (int i = 0; i < 50 && summary.is_null(); ++i) {
        const std::string text = stream.Next(std::chrono::milliseconds(100), dropped);
        const auto data = text.find("data: ");
        if (text.find("event: summary") == std::string::npos || data == std::string::npos) continue;
        // "data: " is 6 characters long. With data at 20 and the line's end at 50, the JSON is the
        // 24 characters from 26 on.
        json event = json::parse(text.substr(data + 6, text.find('\n', data) - data - 6));
        // A summary may come without tags; it is passed over and the loop waits for the next.
        if (!event["tags"].empty()) summary = event;
    }
    ASSERT_FALSE(summary.is_null());
    for (const json& tag : summary["tags"]) {
        if (tag["epc"] == kSgtin) {
            EXPECT_EQ(tag["pure_uri"], "urn:epc:id:sgtin:0614141.812345.6789");
        } else if (tag["epc"] == kOther) {
            EXPECT_FALSE(tag.contains("pure_uri"));
        }
    }
}

TEST_F(Identities, TurnedOffTheyAreLeftOut) {
    Start(false);
    const json tags = Get("/api/v1/tags").json["tags"];  // kept: the answer is a temporary
    for (const auto& tag : tags) {
        EXPECT_FALSE(tag.contains("pure_uri")) << tag;
        EXPECT_FALSE(tag.contains("gtin")) << tag;
    }
    // The filter stays valid and answers 200, but no tag has a scheme to match.
    EXPECT_EQ(TagsWhere("scheme=sgtin").size(), 0u);
    for (const json& event : EventsOf(*gateway))
        EXPECT_FALSE(event.contains("pure_uri")) << event;
}

}  // namespace
}  // namespace velmora::gateway::testing
