// The HTTP API against test readers: every documented operation answers as docs/openapi.json
// says (the fixture checks every answer), tag operations, and a table of bad input.
#include <ctime>
#include <fstream>
#include <iomanip>
#include <regex>
#include <sstream>
#include <tuple>

#include "api_fixture.h"
#include "openapi_check.h"

namespace velmora::gateway::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// 24 hex digits: a 96-bit EPC, six words of 16 bits. It shares all but its last digit with the
// other tag at the door, so a test that must hit this one sends the whole EPC.
constexpr const char* kTag = "E2003412013050001000A001";

// Starts each test from the same known state: two tags at the door, one on the shelf, all three
// already seen by the running inventory. Tests can therefore count tags at once, and changes made
// by one test do not reach the next, as the fixture is built anew.
class Api : public ApiTest {
  protected:
    void SetUp() override {
        // The kill tests send this password as "11223344". The second tag at the door keeps the
        // defaults of FakeTag.
        FakeTag tag;
        tag.kill_password = 0x11223344;
        door->Place(kTag, tag);
        door->Place("E2003412013050001000A002");
        shelf->Place("3034257BF400B7800004CB2F");
        Serve();
        // The readers find the tags in the background, so the count is polled. A fatal failure in
        // SetUp keeps the test body from running, so no test works on a half-filled tag list.
        ASSERT_TRUE(WaitUntil([&] { return gateway->Tags({}, true).size() == 3; }));
    }
    static json Selector() { return {{"epc", kTag}}; }
};

TEST_F(Api, ReadersTagsSettingsAndInventoryAnswerAsDocumented) {
    Answer readers = Get("/api/v1/readers");
    ASSERT_EQ(readers.status, 200);
    ASSERT_EQ(readers.json["readers"].size(), 2u);
    EXPECT_EQ(readers.json["readers"][0]["name"], "door");
    EXPECT_EQ(readers.json["readers"][0]["state"], "connected");
    EXPECT_EQ(readers.json["readers"][0]["info"]["firmware"], "3.1");
    EXPECT_EQ(Get("/api/v1/readers/shelf").json["tags_present"], 1);

    // The prefix is sent in lower case and must still match the upper-case EPCs. It fits both tags
    // at the door but not the one on the shelf, which starts with 3034, hence a count of 2.
    Answer tags = Get("/api/v1/tags?epc=e2003412&present=true");
    EXPECT_EQ(tags.json["count"], 2);
    EXPECT_EQ(tags.json["tags"][0]["epc"], kTag);
    EXPECT_GT(tags.json["last_event_id"].get<int>(), 0);
    EXPECT_EQ(Get("/api/v1/tags?reader=shelf&seen_within_ms=60000").json["count"], 1);
    EXPECT_EQ(Get("/api/v1/readers/door/tags").json["count"], 2);

    // One request changes reader settings and inventory settings together. Power, region and
    // antennas come back under "info", session and target under "settings". The inventory must
    // still be running after the change.
    Answer changed = Call("PATCH", "/api/v1/readers/door/settings",
                          R"({"power_dbm": 20, "region": {"region": 2, "lowest_channel": 0,
                              "highest_channel": 9}, "beep": false, "antennas": [1, 2],
                              "inventory": {"session": 1, "target": "B", "gone_after_ms": 500}})");
    ASSERT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(changed.json["info"]["power_dbm"], 20);
    EXPECT_EQ(changed.json["info"]["highest_channel"], 9);
    EXPECT_EQ(changed.json["info"]["antennas"], json::array({1, 2}));
    EXPECT_EQ(changed.json["settings"]["session"], 1);
    EXPECT_EQ(changed.json["settings"]["target"], "B");
    EXPECT_EQ(changed.json["inventory"], true);

    // An empty body without a content type is accepted here, while start below sends an empty JSON
    // object. After the stop the shelf's tag must no longer count as present, and this is checked
    // without waiting: the answer may come only once that is so.
    Answer stopped = Call("POST", "/api/v1/readers/shelf/inventory/stop", "", {}, "");
    ASSERT_EQ(stopped.status, 200) << stopped.body;
    EXPECT_EQ(stopped.json["inventory"], false);
    EXPECT_EQ(Get("/api/v1/tags?reader=shelf&present=true").json["count"], 0);
    EXPECT_EQ(Post("/api/v1/readers/shelf/inventory/start", json::object()).json["inventory"],
              true);
    // A started inventory has yet to find the tag again, so this needs a wait where the stop did
    // not.
    ASSERT_TRUE(WaitUntil([&] { return gateway->Reader("shelf").tags_present == 1; }));

    Answer rates = Get("/api/v1/rates?seconds=5");
    ASSERT_EQ(rates.status, 200);
    // One figure per second from "start" to "end", none of the time before the gateway ran.
    const auto ms = [](const json& iso) {
        // get_time stops after the whole seconds and ignores what follows. timegm reads the parts
        // as UTC; mktime would apply the local time zone. With a start at 12:00:00 and an end at
        // 12:00:03, the span is 3000 ms and three figures are expected.
        std::tm parts{};
        std::istringstream(iso.get<std::string>()) >> std::get_time(&parts, "%Y-%m-%dT%H:%M:%S");
        return static_cast<std::int64_t>(timegm(&parts)) * 1000;
    };
    const std::int64_t span = ms(rates.json["end"]) - ms(rates.json["start"]);
    EXPECT_EQ(rates.json["readers"]["door"].size(), static_cast<std::size_t>(span / 1000));
    // At most five, not exactly five: the gateway has perhaps run for less time than the query
    // asks for.
    EXPECT_LE(rates.json["readers"]["door"].size(), 5u);
    EXPECT_GE(ms(rates.json["start"]) / 1000, gateway->StartedSecond());

    EXPECT_EQ(Get("/api/v1/openapi.json").json["openapi"], "3.0.3");
}

// A change of settings is an event of what it changed (the values before and after, as the
// reader reports them); one that changes nothing is none.
TEST_F(Api, ASettingsChangeIsAnEventOfWhatChanged) {
    // Collects the settings events stored after the given id. The inventory stores events in the
    // same log, so the limit is set high enough that these do not push a settings event out of the
    // result.
    auto settings_events = [&](std::uint64_t after) {
        std::vector<json> found;
        for (const auto& stored : gateway->events().After(after, 100000).events) {
            if (stored->event.type == "settings") found.push_back(json::parse(stored->event.json));
        }
        return found;
    };
    // Taken before the request, so events from the start of the gateway are left out.
    const std::uint64_t before = gateway->events().LastId();
    // The fake reader starts at 26 dBm, beep on, region 2 channels 0-49; q 4 by default.
    Answer changed = Call("PATCH", "/api/v1/readers/door/settings",
                          R"({"power_dbm": 20, "beep": true, "region": {"region": 2,
                              "lowest_channel": 0, "highest_channel": 9},
                              "inventory": {"q": 6}})");
    ASSERT_EQ(changed.status, 200) << changed.body;
    std::vector<json> events = settings_events(before);
    // Several changed values make one event. It is looked up right after the answer, without a
    // wait, so it must be stored before the answer is sent.
    ASSERT_EQ(events.size(), 1u);
    const json& event = events[0];
    EXPECT_EQ(event["reader"], "door");
    EXPECT_EQ(event["state"], "connected");
    // The region is compared and reported as a whole: all three of its fields appear although just
    // highest_channel differs. An inventory setting is named by its path, "inventory.q".
    EXPECT_EQ(event["changes"],
              json::parse(R"({"power_dbm": {"from": 26, "to": 20},
                              "region": {"from": {"region": 2, "lowest_channel": 0,
                                                  "highest_channel": 49},
                                         "to": {"region": 2, "lowest_channel": 0,
                                                "highest_channel": 9}},
                              "inventory.q": {"from": 4, "to": 6}})"))
        << event.dump();  // beep: on before and after, so not a change

    // The power is already 20 from the first request, so sending it again changes nothing. An
    // empty object is a valid change of nothing and also gets 200.
    const std::uint64_t again = gateway->events().LastId();
    ASSERT_EQ(Call("PATCH", "/api/v1/readers/door/settings", R"({"power_dbm": 20})").status, 200);
    ASSERT_EQ(Call("PATCH", "/api/v1/readers/door/settings", "{}").status, 200);
    EXPECT_TRUE(settings_events(again).empty());
}

TEST_F(Api, TagMemoryIsReadWrittenAndReadBack) {
    // Lengths and addresses count words of 16 bits, so 4 words come back as 16 hex digits.
    Answer tid = Post("/api/v1/readers/door/tags/read",
                      {{"tag", Selector()}, {"bank", "tid"}, {"words", 4}});
    ASSERT_EQ(tid.status, 200) << tid.body;
    EXPECT_EQ(tid.json["data"], "E280110020001234");
    EXPECT_EQ(tid.json["words"], 4);

    // Eight hex digits are two words, which land at word addresses 2 and 3 of the user bank; the
    // read below asks for the same two.
    Answer write =
        Post("/api/v1/readers/door/tags/write",
             {{"tag", Selector()}, {"bank", "user"}, {"address", 2}, {"data", "CAFE0042"}});
    ASSERT_EQ(write.status, 200) << write.body;
    EXPECT_EQ(write.json["result"], "written");
    // This read names no tag, so it also relies on kTag being the one that answers: the other tag
    // at the door was not written.
    Answer user = Post("/api/v1/readers/door/tags/read",
                       {{"tag", {{"any", true}}}, {"bank", "user"}, {"address", 2}, {"words", 2}});
    EXPECT_EQ(user.json["data"], "CAFE0042");

    // A mask on the EPC bank: the 16 bits at bit 0x20 + 80 (the last word but one) pick A002.
    Answer masked = Post(
        "/api/v1/readers/door/tags/read",
        {{"tag", {{"mask", {{"bank", "epc"}, {"bit_address", 0x20 + 64}, {"bits", "1000A002"}}}}},
         {"bank", "epc"},
         {"address", 2},
         {"words", 6}});
    // Two words, 0x20 bits, precede the EPC in its bank. Another 64 bits skip its first 16 digits,
    // E200341201305000, which both tags share; the mask then compares the last eight, 1000A002
    // against 1000A001. The read starts at word 2 for the same reason and takes the six words of
    // the EPC.
    ASSERT_EQ(masked.status, 200) << masked.body;
    EXPECT_EQ(masked.json["data"], "E2003412013050001000A002");

    Answer epc = Post("/api/v1/readers/door/tags/write-epc",
                      {{"tag", Selector()}, {"epc", "111122223333444455556666"}});
    ASSERT_EQ(epc.status, 200) << epc.body;
    // The answer confirms the write, but the tag list changes only when the inventory next reads
    // the tag under its new EPC. No other tag here starts with 1111.
    ASSERT_TRUE(WaitUntil([&] {
        TagFilter filter;
        filter.epc_prefix = "1111";
        filter.present_only = true;
        return !gateway->Tags(filter, true).empty();
    }));
}

TEST_F(Api, PermanentOperationsNeedConfirmationAndTagRefusalsNameTheKind) {
    // The password is the right one, so the missing "confirm" is the sole reason for the refusal.
    // The tag must survive this call, as the steps below still need it.
    Answer unconfirmed =
        Post("/api/v1/readers/door/tags/kill", {{"tag", Selector()}, {"password", "11223344"}});
    EXPECT_EQ(unconfirmed.status, 400);
    EXPECT_EQ(unconfirmed.json["field"], "confirm");
    Answer permanent = Post("/api/v1/readers/door/tags/lock",
                            {{"tag", Selector()}, {"area", "user"}, {"action", "permanent_lock"}});
    EXPECT_EQ(permanent.status, 400);
    EXPECT_EQ(permanent.json["field"], "confirm");
    // The plain lock goes through without "confirm"; the permanent one above, on the same area,
    // does not.
    Answer lock = Post("/api/v1/readers/door/tags/lock",
                       {{"tag", Selector()}, {"area", "user"}, {"action", "lock"}});
    EXPECT_EQ(lock.status, 200) << lock.body;

    // Confirmed, so the request reaches the tag, which refuses the password: 422 with the tag's
    // own error code, unlike the 400 for a request that is itself wrong. The tag stays alive for
    // the kill that follows.
    Answer wrong = Post("/api/v1/readers/door/tags/kill",
                        {{"tag", Selector()}, {"password", "00000001"}, {"confirm", true}});
    EXPECT_EQ(wrong.status, 422);
    EXPECT_EQ(wrong.json["kind"], "tag");
    EXPECT_EQ(wrong.json["tag_error"], 3);
    EXPECT_EQ(wrong.json["reader"], "door");
    EXPECT_THAT(wrong.json["detail"].get<std::string>(), HasSubstr("kill password"));

    Answer killed = Post("/api/v1/readers/door/tags/kill",
                         {{"tag", Selector()}, {"password", "11223344"}, {"confirm", true}});
    EXPECT_EQ(killed.status, 200) << killed.body;
    // A killed tag no longer answers, so the same selector now finds nothing. The failure is also
    // counted in the reader's error totals, which is why the count is read after it.
    Answer none = Post("/api/v1/readers/door/tags/read",
                       {{"tag", Selector()}, {"bank", "tid"}, {"words", 2}});
    EXPECT_EQ(none.status, 422);
    EXPECT_EQ(none.json["kind"], "no_tag");
    EXPECT_GE(Get("/api/v1/readers/door").json["errors"]["no_tag"], 1);
}

TEST_F(Api, TheTraceShowsFramesWhileItIsOn) {
    EXPECT_EQ(Get("/api/v1/readers/door/trace").json["frames"].size(), 0u);
    ASSERT_EQ(Call("PUT", "/api/v1/readers/door/trace", R"({"enabled": true})").status, 200);
    // The running inventory makes the traffic, so no request is needed. Frames come in pairs, a
    // command and its reply; waiting for four makes sure that the first two, checked below, are
    // there.
    ASSERT_TRUE(WaitUntil([&] { return gateway->Trace("door", 0).size() >= 4; }));
    Answer trace = Get("/api/v1/readers/door/trace");
    EXPECT_EQ(trace.json["enabled"], true);
    EXPECT_EQ(trace.json["frames"][0]["direction"], "sent");
    EXPECT_EQ(trace.json["frames"][1]["direction"], "received");
    // The sequence number of the last frame serves as a cursor: "after" leaves that frame itself
    // out. The inventory goes on meanwhile, so the number of later frames is not fixed and just
    // their order is checked.
    const int last = trace.json["frames"].back()["sequence"];
    const Answer later = Get("/api/v1/readers/door/trace?after=" + std::to_string(last));
    for (const auto& frame : later.json["frames"])
        EXPECT_GT(frame["sequence"].get<int>(), last);
    EXPECT_THAT(gateway->Metrics(),
                HasSubstr("velmora_gateway_exchange_seconds_count{reader=\"door\"}"));
}

// Each row: a request that must be refused with this status, naming this field.
struct BadInput {
    // Printed with a failure, to tell which row it was.
    const char* what;
    const char* method;
    const char* path;
    const char* body;
    int status;
    // A nested field is given by its path, such as "tag.epc".
    const char* field;  // "" when the problem names none
};

// Apart from the one mistake, each body is good, so the answer can name no other field. Examples:
// "00" is one byte where a word needs two, and "E20" has an odd number of digits. A body that
// cannot be read as an object is reported as "body", an unknown name by that name itself, and a
// query parameter like a field. A new row should likewise hold a single mistake.
const BadInput kBadInputs[] = {
    {"malformed JSON", "POST", "/api/v1/readers/door/tags/read", "{\"tag\": ", 400, "body"},
    {"not an object", "POST", "/api/v1/readers/door/tags/read", "[1, 2]", 400, "body"},
    {"words as a string", "POST", "/api/v1/readers/door/tags/read",
     R"({"tag": {"any": true}, "bank": "tid", "words": "4"})", 400, "words"},
    {"words out of range", "POST", "/api/v1/readers/door/tags/read",
     R"({"tag": {"any": true}, "bank": "tid", "words": 500})", 400, "words"},
    {"unknown bank", "POST", "/api/v1/readers/door/tags/read",
     R"({"tag": {"any": true}, "bank": "flash", "words": 2})", 400, "bank"},
    {"unknown field", "POST", "/api/v1/readers/door/tags/read",
     R"({"tag": {"any": true}, "bank": "tid", "words": 2, "wrods": 1})", 400, "wrods"},
    {"no selector", "POST", "/api/v1/readers/door/tags/read", R"({"bank": "tid", "words": 2})", 400,
     "tag"},
    {"two selectors", "POST", "/api/v1/readers/door/tags/read",
     R"({"tag": {"any": true, "epc": "E200"}, "bank": "tid", "words": 2})", 400, "tag"},
    {"odd hex in the EPC", "POST", "/api/v1/readers/door/tags/read",
     R"({"tag": {"epc": "E20"}, "bank": "tid", "words": 2})", 400, "tag.epc"},
    {"short password", "POST", "/api/v1/readers/door/tags/write",
     R"({"tag": {"any": true}, "bank": "user", "data": "0000", "password": "123"})", 400,
     "password"},
    {"data not whole words", "POST", "/api/v1/readers/door/tags/write",
     R"({"tag": {"any": true}, "bank": "user", "data": "00"})", 400, "data"},
    {"power too high", "PATCH", "/api/v1/readers/door/settings", R"({"power_dbm": 99})", 400,
     "power_dbm"},
    {"antenna 9", "PATCH", "/api/v1/readers/door/settings", R"({"antennas": [9]})", 400,
     "antennas"},
    {"unknown inventory field", "PATCH", "/api/v1/readers/door/settings",
     R"({"inventory": {"speed": 3}})", 400, "inventory.speed"},
    {"trace without enabled", "PUT", "/api/v1/readers/door/trace", "{}", 400, "enabled"},
    {"unknown reader", "POST", "/api/v1/readers/garage/tags/read",
     R"({"tag": {"any": true}, "bank": "tid", "words": 2})", 404, ""},
    {"unknown reader's tags", "GET", "/api/v1/tags?reader=garage", "", 404, ""},
    {"bad query value", "GET", "/api/v1/tags?seen_within_ms=soon", "", 400, "seen_within_ms"},
    {"unknown query parameter", "GET", "/api/v1/tags?limit=3", "", 400, "limit"},
    {"bad summary rate", "GET", "/api/v1/events?summary_ms=5", "", 400, "summary_ms"},
    {"unknown path", "GET", "/api/v1/nothing", "", 404, ""},
};

TEST_F(Api, BadInputIsRefusedWithAProblemNamingTheField) {
    for (const BadInput& row : kBadInputs) {
        SCOPED_TRACE(row.what);
        const Answer answer = Call(row.method, row.path, row.body);
        EXPECT_EQ(answer.status, row.status) << answer.body;
        EXPECT_EQ(answer.content_type, "application/problem+json");
        EXPECT_EQ(answer.json["status"], row.status);
        // The rows with "" are the 404s: the path or the reader is unknown, so there is no field
        // to compare.
        if (*row.field != '\0') {
            EXPECT_EQ(answer.json["field"], row.field) << answer.body;
        }
    }
}

TEST_F(Api, StateChangingCallsTakeJsonBodiesOnlyAndBoundedOnes) {
    const Answer form = Call("POST", "/api/v1/readers/door/tags/write", "bank=user&data=0000", {},
                             "application/x-www-form-urlencoded");
    EXPECT_EQ(form.status, 415);
    // The body is valid JSON, and an empty change is accepted elsewhere, so it is the content type
    // alone that leads to 415.
    const Answer text = Call("PATCH", "/api/v1/readers/door/settings", "{}", {}, "text/plain");
    EXPECT_EQ(text.status, 415);
    // 200,000 digits are 50,000 whole words in well-formed JSON, so just the size can be refused.
    // The 413 must have the same problem format as the other errors.
    const std::string huge =
        R"({"tag": {"any": true}, "bank": "user", "data": ")" + std::string(200000, '0') + "\"}";
    const Answer large = Call("POST", "/api/v1/readers/door/tags/write", huge);
    EXPECT_EQ(large.status, 413);
    EXPECT_EQ(large.content_type, "application/problem+json");
}

TEST_F(Api, ALostReaderAnswers503UntilItIsBack) {
    door->Lose();
    // The gateway notices the loss through its own traffic with the reader, some time after
    // Lose(), so the state is polled before the request is made.
    ASSERT_TRUE(WaitUntil([&] { return gateway->Reader("door").state == "reconnecting"; }));
    const Answer lost = Post("/api/v1/readers/door/tags/read",
                             {{"tag", Selector()}, {"bank", "tid"}, {"words", 2}});
    // 503 means that the reader is away; a tag that does not answer a working reader gives 422.
    // The reader's own page still answers and shows the state.
    EXPECT_EQ(lost.status, 503);
    EXPECT_EQ(lost.json["kind"], "unavailable");
    EXPECT_EQ(Get("/api/v1/readers/door").json["state"], "reconnecting");
    door->Restore();
    // Nothing asks the gateway to reconnect: it must find the restored reader by itself, after
    // which the request refused above succeeds.
    ASSERT_TRUE(WaitUntil([&] { return gateway->Reader("door").state == "connected"; }));
    EXPECT_EQ(
        Post("/api/v1/readers/door/tags/read", {{"tag", Selector()}, {"bank", "tid"}, {"words", 2}})
            .status,
        200);
}

TEST_F(Api, MetricsAreInThePrometheusTextFormat) {
    const Answer metrics = Get("/metrics");
    ASSERT_EQ(metrics.status, 200);
    EXPECT_THAT(metrics.content_type, HasSubstr("text/plain; version=0.0.4"));
    std::istringstream lines(metrics.body);
    std::string line;
    std::set<std::string> families;
    // A sample line is a name, optional labels in braces, one space and a number, with nothing
    // after it. Names may hold lower-case letters and underscores but no digits. The number may
    // have a point or an exponent such as 1e+06; a minus sign, as in -1 or 1e-05, does not match.
    const std::regex sample(R"(^([a-z_]+)(\{[a-z_]+="[^"]*"(,[a-z_]+="[^"]*")*\})? [0-9.e+]+$)");
    while (std::getline(lines, line)) {
        // Cuts the name out of "# TYPE name kind": it starts at position 7 and ends before the
        // next space. The comment lines are then skipped, so the pattern sees samples alone.
        if (line.rfind("# TYPE ", 0) == 0) families.insert(line.substr(7, line.find(' ', 7) - 7));
        if (line.empty() || line[0] == '#') continue;
        EXPECT_TRUE(std::regex_match(line, sample)) << line;
    }
    // These are family names as TYPE lines give them: velmora_gateway_exchange_seconds stands here
    // without the _count ending that its samples carry.
    for (const char* name :
         {"velmora_gateway_reads_total", "velmora_gateway_rounds_total",
          "velmora_gateway_errors_total", "velmora_gateway_reconnects_total",
          "velmora_gateway_exchange_seconds", "velmora_gateway_events_dropped_total"}) {
        EXPECT_EQ(families.count(name), 1u) << name;
    }
    EXPECT_THAT(metrics.body, HasSubstr("velmora_gateway_reads_total{reader=\"door\"} "));
}

// One successful call of every documented operation (the fixture checks each answer against
// the file); the event stream and /metrics have tests of their own.
TEST_F(Api, EveryDocumentedOperationIsServedAsDocumented) {
    const json tag = Selector();
    // The calls run in this order on one gateway. The inventory is stopped and then started again,
    // so it runs for the later calls. The shelf has a single tag, so "any" is unambiguous there;
    // the kill names its tag because the door has two.
    const std::vector<std::tuple<const char*, std::string, std::string>> calls = {
        {"GET", "/api/v1/readers", ""},
        {"GET", "/api/v1/readers/door", ""},
        {"PATCH", "/api/v1/readers/door/settings", R"({"scan_time_ms": 500})"},
        {"POST", "/api/v1/readers/door/inventory/stop", "{}"},
        {"POST", "/api/v1/readers/door/inventory/start", "{}"},
        {"GET", "/api/v1/tags", ""},
        {"GET", "/api/v1/readers/door/tags", ""},
        {"POST", "/api/v1/readers/shelf/tags/read",
         R"({"tag": {"any": true}, "bank": "epc", "words": 2})"},
        {"POST", "/api/v1/readers/shelf/tags/write",
         R"({"tag": {"any": true}, "bank": "user", "data": "0001"})"},
        {"POST", "/api/v1/readers/shelf/tags/lock",
         R"({"tag": {"any": true}, "area": "epc", "action": "unlock"})"},
        {"POST", "/api/v1/readers/door/tags/kill",
         json{{"tag", tag}, {"password", "11223344"}, {"confirm", true}}.dump()},
        {"POST", "/api/v1/readers/shelf/tags/write-epc",
         R"({"tag": {"any": true}, "epc": "ABCD"})"},
        {"PUT", "/api/v1/readers/door/trace", R"({"enabled": false})"},
        {"GET", "/api/v1/readers/door/trace", ""},
        {"GET", "/api/v1/rates", ""},
        {"GET", "/api/v1/business", ""},  // no zones or doors here: the board's empty lists
        {"GET", "/api/v1/openapi.json", ""},
    };
    std::set<std::string> called;
    for (const auto& [method, path, body] : calls) {
        const Answer answer = Call(method, path, body);
        EXPECT_EQ(answer.status, 200) << method << " " << path << ": " << answer.body;
        // Turns the concrete path into the operation as documented, so that "/api/v1/readers/door"
        // counts for the route with the reader's name as a parameter.
        called.insert(OpenApi::Load().OperationOf(method, path));
    }
    // Works from the document back to the calls: an operation added to docs/openapi.json fails
    // here until the table above has a call for it or it is left out below.
    std::set<std::string> missing;
    for (const std::string& operation : OpenApi::Load().Operations()) {
        if (operation == "GET /api/v1/events" || operation == "GET /metrics") continue;
        // The history's routes need a history: tests/history/api_test.cpp calls them.
        if (operation.find("/history") != std::string::npos) continue;
        if (called.count(operation) == 0) missing.insert(operation);
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// Write EPC on the tag the caller names: "any" is the reader's own EPC write (whichever tag
// answers), an EPC or a mask writes that tag's PC length bits and EPC through the EPC bank.
TEST_F(Api, WriteEpcChangesTheNamedTag) {
    struct Case {
        json tag;
        const char* old_epc;
        const char* new_epc;
    };
    // The order matters: the second case picks the tag by the EPC that the first one wrote. Its
    // mask compares the first 16 bits of the EPC, AAAA. The new EPC has 12 digits instead of 24,
    // so the length in the PC word has to change with it.
    const Case cases[] = {
        {{{"epc", "E2003412013050001000A002"}},
         "E2003412013050001000A002",
         "AAAA2222333344445555A002"},
        {{{"mask", {{"bank", "epc"}, {"bit_address", 0x20}, {"bits", "AAAA"}}}},
         "AAAA2222333344445555A002",
         "BBBB00000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.new_epc);
        const Answer written =
            Post("/api/v1/readers/door/tags/write-epc", {{"tag", c.tag}, {"epc", c.new_epc}});
        ASSERT_EQ(written.status, 200) << written.body;
        // The test looks into the fake field directly while the inventory is using it, so it holds
        // the field's mutex. The guard ends with each pass of the loop, before the next request.
        const std::lock_guard lock(door->mutex);
        EXPECT_EQ(door->tags.count(c.old_epc), 0u);
        EXPECT_EQ(door->tags.count(c.new_epc), 1u);
        EXPECT_EQ(door->tags.count(kTag), 1u);  // the other tag stays as it was
    }
    // The named tag's PC word says the new length: 3 words.
    const Answer pc =
        Post("/api/v1/readers/door/tags/read",
             {{"tag", {{"epc", "BBBB00000001"}}}, {"bank", "epc"}, {"address", 1}, {"words", 1}});
    // The top five bits of the PC word hold the length: 0x1800 >> 11 is 3, for the 12 digits of
    // BBBB00000001. Word 1 of the EPC bank is the PC word.
    EXPECT_EQ(pc.json["data"], "1800") << pc.body;
    // A well-formed EPC that no tag here has: 422 with "no_tag", whereas 404 is for a reader that
    // does not exist.
    const Answer absent = Post("/api/v1/readers/door/tags/write-epc",
                               {{"tag", {{"epc", "0000000000000000DEADBEEF"}}}, {"epc", "1234"}});
    EXPECT_EQ(absent.status, 422) << absent.body;
    EXPECT_EQ(absent.json["kind"], "no_tag");
}

// The ranges the API takes are the reader API's: its limits, in the answer, in the checks
// and in docs/openapi.json.
TEST_F(Api, SettingsTakeTheReaderApisRanges) {
    // The expected values come from Limits() and not from numbers in the test, so a changed limit
    // fails here until docs/openapi.json says the same.
    const ReaderLimits& limits = Limits();
    const Answer reader = Get("/api/v1/readers/door");
    EXPECT_EQ(reader.json["limits"]["power_dbm"]["max"], limits.power_max_dbm);
    EXPECT_EQ(reader.json["limits"]["scan_time_ms"]["min"], limits.scan_time_min_ms);
    const json openapi = json::parse(std::ifstream(VELMORA_OPENAPI));
    const json& change = openapi["components"]["schemas"]["SettingsChange"]["properties"];
    EXPECT_EQ(change["power_dbm"]["maximum"], limits.power_max_dbm);
    EXPECT_EQ(change["power_dbm"]["minimum"], limits.power_min_dbm);
    EXPECT_EQ(change["scan_time_ms"]["maximum"], limits.scan_time_max_ms);
    EXPECT_EQ(change["region"]["properties"]["region"]["maximum"], limits.region_max);
    struct Case {
        std::string body;
        const char* field;
    };
    // Each value lies one step outside its range. The first two are worked out from the limits and
    // move with them. The channels of region 4 run from 0 to 14, so 15 is the first one refused,
    // and the error names the channel, not the region.
    const Case cases[] = {
        {R"({"power_dbm": )" + std::to_string(limits.power_max_dbm + 1) + "}", "power_dbm"},
        {R"({"scan_time_ms": )" + std::to_string(limits.scan_time_min_ms - 1) + "}",
         "scan_time_ms"},
        {R"({"region": {"region": 4, "lowest_channel": 0, "highest_channel": 15}})",
         "region.highest_channel"},  // region 4 has 15 channels
    };
    for (const Case& c : cases) {
        const Answer refused = Call("PATCH", "/api/v1/readers/door/settings", c.body);
        EXPECT_EQ(refused.status, 400) << c.body;
        EXPECT_EQ(refused.json["field"], c.field) << refused.body;
        // The message must be in the API's own terms and not show names of the library beneath it,
        // which begin with this prefix.
        EXPECT_THAT(refused.body, ::testing::Not(HasSubstr("velmora_"))) << refused.body;
    }
}

}  // namespace
}  // namespace velmora::gateway::testing
