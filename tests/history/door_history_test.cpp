// The door scenario into the history: `velmora serve`'s Serve() on a simulated reader playing
// sim/scenarios/door.json, with zones and a door, writing its history. Every business event
// the gateway emitted (watched on its event stream) is in the table once, with its fields;
// each scripted pass is one door_passed row with its direction. The gateway started again on
// the same history adds its new run's events after the first run's, which stay as they were:
// no event twice. On SQLite and on PostgreSQL.
#ifdef VELMORA_HISTORY_DOOR_TESTS
#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "engines.h"
#include "gateway/business/options.h"
#include "gateway/gateway.h"
#include "gateway/history/item.h"
#include "gateway/serve_runner.h"
#include "tests/business/door_script.h"

namespace velmora::gateway::history::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

using velmora::test::ScriptedPasses;

class DoorHistory : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        std::ifstream scenario_file(kScenario);
        scripted_ = ScriptedPasses(json::parse(scenario_file));
        for (const auto& [epc, list] : scripted_)
            passes_ += list.size();
        ASSERT_EQ(passes_, 8u);  // 3 in, 3 out, one in and out again
        config_ = db.dir() + "/gateway.toml";
        std::ofstream(config_) << "listen = \"127.0.0.1:0\"\n"
                               << "[history]\nenabled = true\ndatabase = \"" << db.Text() << "\"\n"
                               << (db.password_file().empty()
                                       ? ""
                                       : "password_file = \"" + db.password_file() + "\"\n")
                               << "gateway_id = \"door-gw\"\nflush_ms = 50\n"
                               << "[[readers]]\nname = \"door\"\nuri = \"sim:?scenario="
                               << kScenario << "\"\n[readers.inventory]\nantennas = [1, 2]\n"
                               << R"(
[[zones]]
name = "yard"
antennas = ["door:1"]
[[zones]]
name = "dock"
antennas = ["door:2"]
[[doors]]
name = "door1"
outside = "yard"
inside = "dock"
)";
    }

    std::vector<BusinessEvent> Table() {
        auto store = db.Open();
        std::vector<BusinessEvent> rows;
        Filter all;
        all.limit = 1000;
        for (;;) {
            const Page<BusinessEvent> page = store->BusinessEvents(all);
            rows.insert(rows.end(), page.rows.begin(), page.rows.end());
            if (!page.next) break;
            all.after = page.next;
        }
        return rows;
    }

    std::size_t PassesInTable() {
        Filter passed;
        passed.types = {"door_passed"};
        passed.limit = 1000;
        return db.Open()->BusinessEvents(passed).rows.size();
    }

    // One run of the gateway until `passes` door passes are in the history and the scenario
    // has had time for anything more; the business events of its event stream.
    std::vector<json> RunGateway(std::size_t passes) {
        ServeOptions options;
        ReadConfigFile(config_, options);
        std::vector<json> watched;
        std::ostringstream out, err;
        Serve(options, VelmoraReaderOpener(), out, err, [&](Gateway& g) {
            std::uint64_t after = g.events().FirstId() - 1;
            auto drain = [&] {
                for (;;) {
                    const EventRing::Batch batch = g.events().After(after, 10000);
                    EXPECT_EQ(batch.missed, 0u) << "the test fell behind the event stream";
                    for (const auto& stored : batch.events) {
                        after = stored->event.id;
                        if (stored->event.type.rfind("zone_", 0) == 0 ||
                            stored->event.type.rfind("door_", 0) == 0) {
                            watched.push_back(json::parse(stored->event.json));
                        }
                    }
                    if (batch.events.empty()) return;
                }
            };
            // The scenario's last pass ends at 21 s; a door track ends 3 s after its last read.
            const auto give_up = std::chrono::steady_clock::now() + 60s;
            while (std::chrono::steady_clock::now() < give_up && PassesInTable() < passes) {
                drain();
                std::this_thread::sleep_for(100ms);
            }
            const auto quiet = std::chrono::steady_clock::now() + 4s;
            while (std::chrono::steady_clock::now() < quiet) {
                drain();
                std::this_thread::sleep_for(100ms);
            }
            drain();
        });
        EXPECT_THAT(err.str(), ::testing::Not(::testing::HasSubstr("history: cannot")))
            << err.str();
        return watched;
    }

    // Every watched event is in the table once, as the stream carried it.
    static void ExpectEachOnce(const std::vector<json>& watched,
                               const std::vector<BusinessEvent>& table) {
        std::map<std::string, const BusinessEvent*> by_id;
        for (const BusinessEvent& row : table) {
            EXPECT_TRUE(by_id.emplace(row.event_id, &row).second) << "twice: " << row.event_id;
        }
        for (const json& event : watched) {
            const auto found = by_id.find(event["event_id"]);
            ASSERT_NE(found, by_id.end()) << "not in the history: " << event.dump();
            const BusinessEvent& row = *found->second;
            EXPECT_EQ(row.gateway, "door-gw");
            EXPECT_EQ(row.type, event["type"]);
            EXPECT_EQ(row.epc, event["epc"]);
            EXPECT_EQ(row.uri, event["uri"]);
            EXPECT_EQ(row.reader, event["reader"]);
            EXPECT_EQ(row.time_ms, event["time_ms"].get<std::int64_t>());
            EXPECT_EQ(row.antenna, event["antenna"]);
            EXPECT_EQ(row.rssi, event["rssi"]);
            EXPECT_EQ(row.zone, event.value("zone", ""));
            EXPECT_EQ(row.from_zone, event.value("from", ""));
            EXPECT_EQ(row.door, event.value("door", ""));
            EXPECT_EQ(row.direction, event.value("direction", ""));
            EXPECT_EQ(row.side, event.value("side", ""));
        }
    }

    // The door passes of the table by EPC, oldest first.
    static std::map<std::string, std::vector<std::string>> Passes(
        const std::vector<BusinessEvent>& table) {
        std::map<std::string, std::vector<std::string>> passes;
        for (auto it = table.rbegin(); it != table.rend(); ++it) {
            if (it->type != "door_passed") continue;
            EXPECT_EQ(it->door, "door1");
            passes[it->epc].push_back(it->direction);
        }
        return passes;
    }

    static constexpr const char* kScenario = VELMORA_SIM_SCENARIO_DIR "/door.json";
    Database db{GetParam()};
    std::string config_;
    std::map<std::string, std::vector<std::string>> scripted_;
    std::size_t passes_ = 0;
};

TEST_P(DoorHistory, EachEventOnceAndARestartAddsItsOwnWithoutDoubles) {
    const std::vector<json> first = RunGateway(passes_);
    const std::vector<BusinessEvent> after_first = Table();
    ASSERT_FALSE(first.empty());
    ExpectEachOnce(first, after_first);
    EXPECT_EQ(Passes(after_first), scripted_);

    // The same gateway again on the same history: its scenario plays again from the start.
    const std::vector<json> second = RunGateway(2 * passes_);
    const std::vector<BusinessEvent> after_second = Table();
    ExpectEachOnce(second, after_second);
    ExpectEachOnce(first, after_second);
    std::map<std::string, std::vector<std::string>> twice;
    for (const auto& [epc, list] : scripted_) {
        twice[epc] = list;
        twice[epc].insert(twice[epc].end(), list.begin(), list.end());
    }
    EXPECT_EQ(Passes(after_second), twice);

    // The first run's rows are as they were; the second's are numbered after them.
    std::map<std::string, std::int64_t> first_ids;
    std::int64_t first_max = 0;
    for (const BusinessEvent& row : after_first) {
        first_ids[row.event_id] = row.id;
        first_max = std::max(first_max, row.id);
    }
    std::set<std::int64_t> numbers;
    for (const BusinessEvent& row : after_second) {
        EXPECT_TRUE(numbers.insert(row.id).second) << "row " << row.id << " twice";
        const auto found = first_ids.find(row.event_id);
        if (found != first_ids.end()) {
            EXPECT_EQ(row.id, found->second) << row.event_id;
        } else {
            EXPECT_GT(row.id, first_max) << row.event_id;
        }
    }
    std::size_t kept = 0;
    for (const BusinessEvent& row : after_second)
        kept += first_ids.count(row.event_id);
    EXPECT_EQ(kept, after_first.size());
    EXPECT_GT(after_second.size(), after_first.size());
}

// The history knows the business events by their types: every type the engine makes.
TEST(DoorHistoryTypes, TheHistoryKeepsEveryTypeTheEngineMakes) {
    for (const std::string& type : business::kEventTypes)
        EXPECT_TRUE(IsBusinessEventType(type)) << type;
}

INSTANTIATE_TEST_SUITE_P(Engines, DoorHistory, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         EngineName);

}  // namespace
}  // namespace velmora::gateway::history::test
#endif
