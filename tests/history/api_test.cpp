// The history's routes of the HTTP API on a gateway with fake readers, every answer checked
// against docs/openapi.json; on SQLite and on PostgreSQL.
#include <gmock/gmock.h>

#include <sstream>

#include "api_fixture.h"
#include "engines.h"
#include "gateway/history_output.h"

namespace velmora::gateway::history::test {
namespace {

using ::testing::HasSubstr;
using velmora::gateway::testing::Answer;
using velmora::gateway::testing::ApiTest;

class HistoryApiTest : public ApiTest, public ::testing::WithParamInterface<Engine> {
  protected:
    void StartWithHistory(bool raw = true) {
        Settings settings = db.WriterSettings("gw1", raw);
        GatewayOptions options = DefaultReaders();
        gateway = std::make_unique<Gateway>(
            options, gateway::testing::FakeOpener({{"door", door}, {"shelf", shelf}}));
        output = std::make_unique<HistoryOutput>(settings, *gateway, log);
        queries = std::make_unique<QueryStore>(settings.target);
        HttpOptions http;
        http.host = "127.0.0.1";
        http.port = 0;
        http.history = queries.get();
        server = std::make_unique<HttpServer>(*gateway, http);
        port = server->Start();
        gateway->Start();
    }
    void TearDown() override {
        if (server) server->Stop();
        if (gateway) gateway->Stop();
        if (output) output->Stop();
    }
    // Visits in the history now (after what is queued is written).
    nlohmann::json Visits(const std::string& query = "") {
        output->writer().Flush(30000);
        return Get("/api/v1/history/visits" + query).json;
    }
    // A business event as the business output emits it, into the gateway's sinks.
    void EmitBusiness(const std::string& type, const std::string& epc, std::int64_t time_ms,
                      nlohmann::ordered_json place, const std::string& uri = "") {
        nlohmann::ordered_json fields = {{"epc", epc},
                                         {"uri", uri.empty() ? "urn:epc:raw:96.x" + epc : uri}};
        for (const auto& [key, value] : place.items())
            fields[key] = value;
        fields["antenna"] = 1;
        fields["rssi"] = 190;
        fields["time_ms"] = time_ms;
        fields["event_id"] = "urn:uuid:" + type + "-" + epc + "-" + std::to_string(time_ms);
        gateway->EmitDerived("door", type, time_ms, fields);
    }

    Database db{GetParam()};
    std::ostringstream log;
    std::unique_ptr<HistoryOutput> output;
    std::unique_ptr<QueryStore> queries;
};

TEST_P(HistoryApiTest, VisitsReadsAndATagsHistory) {
    StartWithHistory();
    door->Place("E2001111");
    shelf->Place("E2002222");
    ASSERT_TRUE(WaitUntil([&] { return gateway->Tags({}, false).size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] {
        const auto visits = Visits("?reader=door")["visits"];
        return visits.size() == 1 && visits[0]["reads"].get<int>() >= 5;
    }));
    door->Remove("E2001111");
    ASSERT_TRUE(WaitUntil([&] {
        const auto visits = Visits("?presence=gone")["visits"];
        return visits.size() == 1 && visits[0]["epc"] == "E2001111";
    }));

    const Answer visits = Get("/api/v1/history/visits?reader=door");
    ASSERT_EQ(visits.status, 200);
    ASSERT_EQ(visits.json["visits"].size(), 1u);
    const nlohmann::json& visit = visits.json["visits"][0];
    EXPECT_EQ(visit["gateway"], "gw1");
    EXPECT_EQ(visit["antenna"], 1);
    EXPECT_EQ(visit["present"], false);
    EXPECT_EQ(visit["ended"], "gone");
    EXPECT_GE(visit["reads"].get<int>(), 5);
    EXPECT_EQ(visit["peak_rssi"], 200);
    EXPECT_EQ(visit["mean_rssi"], 200.0);
    EXPECT_TRUE(visits.json["next"].is_null());

    const Answer reads = Get("/api/v1/history/reads?epc=e2001111&limit=2");
    ASSERT_EQ(reads.status, 200);
    ASSERT_EQ(reads.json["reads"].size(), 2u);
    EXPECT_EQ(reads.json["reads"][0]["epc"], "E2001111");
    EXPECT_TRUE(reads.json["next"].is_string());
    const Answer more = Get("/api/v1/history/reads?epc=E2001111&limit=2&cursor=" +
                            reads.json["next"].get<std::string>());
    ASSERT_EQ(more.status, 200);
    EXPECT_LT(more.json["reads"][0]["id"], reads.json["reads"][1]["id"]);

    const Answer tag = Get("/api/v1/tags/E2002222/history");
    ASSERT_EQ(tag.status, 200);
    EXPECT_EQ(tag.json["epc"], "E2002222");
    EXPECT_EQ(tag.json["present"], true);
    EXPECT_EQ(tag.json["last_reader"], "shelf");
    EXPECT_EQ(tag.json["visits"].size(), 1u);
    const Answer unknown = Get("/api/v1/tags/ABCD/history");
    ASSERT_EQ(unknown.status, 200);
    EXPECT_TRUE(unknown.json["last_seen"].is_null());
    EXPECT_TRUE(unknown.json["visits"].empty());

    const Answer events = Get("/api/v1/history/reader-events?reader=door");
    ASSERT_EQ(events.status, 200);
    EXPECT_FALSE(events.json["events"].empty());
    EXPECT_EQ(events.json["events"].back()["state"], "connected");
}

// The visits and reads of an identity prefix, each visit with its pure identity; a change of
// a reader's settings among the reader events, with what changed.
TEST_P(HistoryApiTest, IdentityPrefixAndSettingsEvents) {
    StartWithHistory();
    constexpr const char* kSgtin = "3034257BF400B7800004CB2F";
    shelf->Place(kSgtin);  // urn:epc:id:sgtin:0614141.000734.314159
    shelf->Place("E2002222");
    ASSERT_TRUE(WaitUntil([&] {
        const auto visits = Visits("?pure_uri_prefix=urn:epc:id:sgtin:0614141.")["visits"];
        return visits.size() == 1 && visits[0]["reads"].get<int>() >= 2;
    }));
    const Answer sgtins = Get("/api/v1/history/visits?pure_uri_prefix=urn:epc:id:sgtin:0614141.");
    ASSERT_EQ(sgtins.status, 200);
    ASSERT_EQ(sgtins.json["visits"].size(), 1u);
    EXPECT_EQ(sgtins.json["visits"][0]["epc"], kSgtin);
    EXPECT_EQ(sgtins.json["visits"][0]["pure_uri"], "urn:epc:id:sgtin:0614141.000734.314159");
    const Answer all = Get("/api/v1/history/visits?reader=shelf");
    ASSERT_EQ(all.json["visits"].size(), 2u);
    for (const auto& visit : all.json["visits"]) {
        if (visit["epc"] == "E2002222") {
            EXPECT_TRUE(visit["pure_uri"].is_null());
        }
    }
    EXPECT_TRUE(
        Get("/api/v1/history/visits?pure_uri_prefix=urn:epc:id:sscc:").json["visits"].empty());
    const Answer reads = Get("/api/v1/history/reads?pure_uri_prefix=urn:epc:id:sgtin:0614141.");
    ASSERT_EQ(reads.status, 200);
    ASSERT_FALSE(reads.json["reads"].empty());
    for (const auto& read : reads.json["reads"])
        EXPECT_EQ(read["epc"], kSgtin);

    const Answer changed = Call("PATCH", "/api/v1/readers/door/settings",
                                R"({"power_dbm": 20, "inventory": {"q": 6}})");
    ASSERT_EQ(changed.status, 200) << changed.body;
    nlohmann::json settings;
    ASSERT_TRUE(WaitUntil([&] {
        output->writer().Flush(30000);
        const Answer events = Get("/api/v1/history/reader-events?reader=door");
        for (const auto& event : events.json["events"]) {
            if (event["type"] == "settings") settings = event;
        }
        return !settings.is_null();
    }));
    EXPECT_EQ(settings["state"], "connected");
    EXPECT_EQ(settings["changes"]["power_dbm"], nlohmann::json::parse(R"({"from": 26, "to": 20})"));
    EXPECT_EQ(settings["changes"]["inventory.q"], nlohmann::json::parse(R"({"from": 4, "to": 6})"));
    const Answer csv = Get("/api/v1/history/reader-events?reader=door", {{"Accept", "text/csv"}});
    EXPECT_THAT(csv.body,
                HasSubstr(R"(,connected,true,,,settings,"{""inventory.q"":{""from"":4,)"));
    EXPECT_THAT(csv.body, HasSubstr(R"(""power_dbm"":{""from"":26,""to"":20}})"));
}

TEST_P(HistoryApiTest, AcceptTextCsvOnEveryRoute) {
    StartWithHistory();
    door->Place("E2001111");
    EmitBusiness("door_passed", "E2001111", 1798880000000,
                 {{"door", "door1"}, {"direction", "in"}});
    ASSERT_TRUE(WaitUntil([&] {
        const auto visits = Visits()["visits"];
        return visits.size() == 1 && visits[0]["reads"].get<int>() >= 1;
    }));
    const httplib::Headers csv = {{"Accept", "text/csv"}};
    struct Case {
        std::string path, header;
    };
    for (const Case& c : std::vector<Case>{
             {"/api/v1/history/visits",
              "gateway,id,reader,antenna,epc,first_seen,last_seen,"
              "reads,peak_rssi,mean_rssi,present,gone,ended,pure_uri\r\n"},
             {"/api/v1/history/reads", "gateway,id,visit,reader,antenna,epc,time,rssi\r\n"},
             {"/api/v1/history/reader-events",
              "gateway,id,reader,time,state,inventory,error,message,type,changes\r\n"},
             {"/api/v1/history/business",
              "gateway,id,event_id,type,time,reader,antenna,epc,uri,digital_link,zone,from,door,"
              "direction,side,rssi\r\n"},
             {"/api/v1/tags/E2001111/history",
              "gateway,id,reader,antenna,epc,first_seen,"
              "last_seen,reads,peak_rssi,mean_rssi,present,"
              "gone,ended,pure_uri\r\n"}}) {
        const Answer answer = Get(c.path, csv);
        ASSERT_EQ(answer.status, 200) << c.path;
        EXPECT_THAT(answer.content_type, HasSubstr("text/csv")) << c.path;
        EXPECT_EQ(answer.body.substr(0, c.header.size()), c.header) << c.path;
        EXPECT_GT(answer.body.size(), c.header.size()) << c.path;
    }
    const Answer visits = Get("/api/v1/history/visits", csv);
    EXPECT_THAT(visits.body, HasSubstr(",door,1,E2001111,"));
}

// The business events the gateway emitted, back with the filters of the route, page by page,
// each answer as the OpenAPI file describes it.
TEST_P(HistoryApiTest, BusinessEventsWithTheirFiltersAndPages) {
    StartWithHistory(false);
    constexpr std::int64_t t = 1798880000000;  // 2027-01-02T08:53:20Z
    EmitBusiness("zone_entered", "E2001111", t, {{"zone", "yard"}});
    EmitBusiness("zone_moved", "E2001111", t + 1000, {{"zone", "dock"}, {"from", "yard"}});
    EmitBusiness("door_passed", "E2002222", t + 2000, {{"door", "door1"}, {"direction", "in"}});
    EmitBusiness("door_passed", "E2002222", t + 3000, {{"door", "door1"}, {"direction", "out"}});
    EmitBusiness("door_returned", "3034AAAA", t + 4000, {{"door", "door1"}, {"side", "inside"}},
                 "urn:epc:id:sgtin:0614141.812345.6789");
    ASSERT_TRUE(output->writer().Flush(30000));

    const Answer all = Get("/api/v1/history/business");
    ASSERT_EQ(all.status, 200) << all.body;
    ASSERT_EQ(all.json["events"].size(), 5u);
    const nlohmann::json& newest = all.json["events"][0];
    EXPECT_EQ(newest["type"], "door_returned");
    EXPECT_EQ(newest["gateway"], "gw1");
    EXPECT_EQ(newest["reader"], "door");
    EXPECT_EQ(newest["side"], "inside");
    EXPECT_TRUE(newest["direction"].is_null());
    EXPECT_TRUE(newest["zone"].is_null());
    EXPECT_EQ(newest["time"], "2027-01-02T08:53:24.000Z");
    EXPECT_EQ(newest["event_id"], "urn:uuid:door_returned-3034AAAA-" + std::to_string(t + 4000));
    EXPECT_EQ(newest["uri"], "urn:epc:id:sgtin:0614141.812345.6789");
    EXPECT_EQ(all.json["events"][3]["from"], "yard");

    struct Case {
        std::string query;
        std::vector<std::string> types;  // of the events, newest first
    };
    const std::vector<Case> cases = {
        {"type=door_passed", {"door_passed", "door_passed"}},
        {"type=zone_entered,zone_moved", {"zone_moved", "zone_entered"}},
        {"zone=yard", {"zone_moved", "zone_entered"}},
        {"door=door1&direction=out", {"door_passed"}},
        {"epc=e2002222&since=2027-01-02T08:53:22.500Z", {"door_passed"}},
        {"epc_prefix=3034", {"door_returned"}},
        {"pure_uri_prefix=urn:epc:id:sgtin:0614141.", {"door_returned"}},
        {"pure_uri_prefix=urn:epc:id:sgtin:0614141.812345.6789", {"door_returned"}},
        {"pure_uri_prefix=urn:epc:id:sgtin:0614142.", {}},
        {"until=2027-01-02T08:53:21Z", {"zone_entered"}},
        {"gateway=other", {}},
    };
    for (const Case& c : cases) {
        const Answer answer = Get("/api/v1/history/business?" + c.query);
        ASSERT_EQ(answer.status, 200) << c.query << ": " << answer.body;
        std::vector<std::string> got;
        for (const auto& event : answer.json["events"])
            got.push_back(event["type"]);
        EXPECT_EQ(got, c.types) << c.query;
    }

    std::vector<std::string> walked;
    std::string cursor;
    for (int page = 0; page < 10; ++page) {
        const Answer answer =
            Get("/api/v1/history/business?limit=2" + (cursor.empty() ? "" : "&cursor=" + cursor));
        ASSERT_EQ(answer.status, 200) << answer.body;
        for (const auto& event : answer.json["events"])
            walked.push_back(event["event_id"]);
        if (answer.json["next"].is_null()) break;
        cursor = answer.json["next"];
    }
    std::vector<std::string> expected;
    for (const auto& event : all.json["events"])
        expected.push_back(event["event_id"]);
    EXPECT_EQ(walked, expected);
}

// Every filter, bad: 400 naming the field.
TEST_P(HistoryApiTest, BadInputIsRefusedNamingTheField) {
    StartWithHistory();
    struct Case {
        std::string path;
        std::string field;
    };
    const std::string v = "/api/v1/history/visits?";
    const std::string r = "/api/v1/history/reads?";
    const std::string e = "/api/v1/history/reader-events?";
    const std::string b = "/api/v1/history/business?";
    const std::vector<Case> cases = {
        {v + "epc=XYZ", "epc"},
        {v + "epc=" + std::string(125, 'A'), "epc"},
        {v + "epc_prefix=E2-00", "epc_prefix"},
        {v + "pure_uri_prefix=sgtin:0614141", "pure_uri_prefix"},
        {v + "pure_uri_prefix=urn:epc:tag:sgtin-96:", "pure_uri_prefix"},
        {v + "pure_uri_prefix=urn:epc:id:sgtin:0614141.%20", "pure_uri_prefix"},
        {v + "pure_uri_prefix=urn:epc:id:sgtin:%7E", "pure_uri_prefix"},
        {v + "pure_uri_prefix=urn:epc:id:sgtin:%C3%A9", "pure_uri_prefix"},
        {v + "pure_uri_prefix=urn:epc:id:" + std::string(253, '1'), "pure_uri_prefix"},
        {v + "pure_uri_prefix=", "pure_uri_prefix"},
        {v + "reader=door%2Fx", "reader"},
        {v + "reader=" + std::string(65, 'a'), "reader"},
        {v + "gateway=g%20w", "gateway"},
        {v + "antenna=0", "antenna"},
        {v + "antenna=33", "antenna"},
        {v + "antenna=one", "antenna"},
        {v + "since=yesterday", "since"},
        {v + "since=2027-02-30T00:00:00Z", "since"},
        {v + "until=2027-01-02T25:00:00Z", "until"},
        {v + "since=2027-01-02T10:00:00Z&until=2027-01-02T09:00:00Z", "until"},
        {v + "presence=maybe", "presence"},
        {v + "limit=0", "limit"},
        {v + "limit=1001", "limit"},
        {v + "limit=-5", "limit"},
        {v + "cursor=garbage", "cursor"},
        {v + "colour=red", "colour"},
        {v + "reader=door&reader=dock", "reader"},
        {r + "presence=present", "presence"},
        {r + "epc=G1", "epc"},
        {r + "antenna=99", "antenna"},
        {r + "until=noon", "until"},
        {r + "pure_uri_prefix=urn:epc:id:sgtin:0614141/", "pure_uri_prefix"},
        {e + "pure_uri_prefix=urn:epc:id:", "pure_uri_prefix"},
        {e + "epc=E200", "epc"},
        {e + "antenna=1", "antenna"},
        {e + "since=soon", "since"},
        {b + "type=door_opened", "type"},
        {b + "type=door_passed,", "type"},
        {b + "type=", "type"},
        {b + "zone=", "zone"},
        {b + "zone=" + std::string(513, 'z'), "zone"},
        {b + "door=a%0Ab", "door"},
        {b + "direction=up", "direction"},
        {b + "pure_uri_prefix=urn%20epc", "pure_uri_prefix"},
        {b + "pure_uri_prefix=urn:epc:raw:96.x3034", "pure_uri_prefix"},
        {b + "pure_uri_prefix=urn:epc:id:" + std::string(300, 'u'), "pure_uri_prefix"},
        {b + "epc_prefix=XY", "epc_prefix"},
        {b + "presence=present", "presence"},
        {b + "since=2027-01-02T10:00:00Z&until=2027-01-02T10:00:00Z", "until"},
        {b + "limit=1001", "limit"},
        {b + "cursor=1_2", "cursor"},
        {b + "type=door_passed&type=zone_left", "type"},
        {r + "type=door_passed", "type"},
        {v + "zone=yard", "zone"},
        {e + "door=door1", "door"},
        {"/api/v1/tags/NOTHEX/history", "epc"},
        {"/api/v1/tags/E200/history?epc=E200", "epc"},
        {"/api/v1/tags/E200/history?pure_uri_prefix=urn:epc:id:", "pure_uri_prefix"},
        {"/api/v1/tags/E200/history?since=x", "since"},
        {"/api/v1/tags/E200/history?presence=x", "presence"},
    };
    for (const Case& c : cases) {
        const Answer answer = Get(c.path);
        EXPECT_EQ(answer.status, 400) << c.path;
        EXPECT_EQ(answer.json.value("field", ""), c.field) << c.path << ": " << answer.body;
        EXPECT_EQ(answer.content_type, "application/problem+json") << c.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, HistoryApiTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// A database that fills up (SQLite's size limit standing in for a full disk: the write fails
// with SQLITE_FULL, as on a full disk) is said in the log while the readers keep reading.
class HistoryFullTest : public ApiTest {};

TEST_F(HistoryFullTest, AFullDatabaseIsSaidAndTheReadersKeepReading) {
    Database db(Engine::Sqlite);
    Settings settings = db.WriterSettings("gw1", true);
    settings.sqlite_max_pages = 40;  // 160 KB
    std::ostringstream log;
    gateway = std::make_unique<Gateway>(
        DefaultReaders(), gateway::testing::FakeOpener({{"door", door}, {"shelf", shelf}}));
    auto output = std::make_unique<HistoryOutput>(settings, *gateway, log);
    for (int i = 0; i < 40; ++i) {
        char epc[32];
        std::snprintf(epc, sizeof epc, "E2003412013050001000%04X", i);
        door->Place(epc);
    }
    door->round_ms = 1;
    gateway->Start();
    ASSERT_TRUE(WaitUntil([&] { return output->writer().Snapshot().failures_full > 0; }, 60000))
        << log.str();
    const std::uint64_t reads = gateway->Reader("door").reads;
    ASSERT_TRUE(WaitUntil([&] { return gateway->Reader("door").reads > reads + 1000; }, 30000));
    EXPECT_EQ(gateway->Reader("door").state, "connected");
    gateway->Stop();
    output->Stop(100);
    EXPECT_THAT(log.str(), HasSubstr("database or disk is full"));
    EXPECT_THAT(log.str(), HasSubstr("the readers keep reading meanwhile"));
}

class HistoryOffTest : public ApiTest {};

TEST_F(HistoryOffTest, WithoutAHistoryTheRoutesSaySo) {
    Serve();
    for (const std::string path :
         {"/api/v1/history/visits", "/api/v1/history/reads", "/api/v1/history/reader-events",
          "/api/v1/history/business", "/api/v1/tags/E200/history"}) {
        const Answer answer = Get(path);
        EXPECT_EQ(answer.status, 404) << path;
        EXPECT_EQ(answer.json.value("type", ""), "urn:velmora:problem:history-off") << path;
    }
}

}  // namespace
}  // namespace velmora::gateway::history::test
