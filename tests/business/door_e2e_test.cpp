// The door scenario end to end: `velmora serve`'s Serve() on a simulated reader playing
// sim/scenarios/door.json (two sides on two antennas, tags that pass in and out, turn back at
// the door, stand near it, stray reads), its business events to a webhook of the test's own.
// Every scripted pass (where a tag's path crosses the door line) gives exactly one door_passed
// event with its direction; tags that stand or turn back give none.
#ifdef VELMORA_BUSINESS_SIM_TESTS
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "gateway/business/epcis.h"
#include "gateway/serve_runner.h"
#include "receiver.h"
#include "tests/business/door_script.h"

namespace velmora::gateway {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

using velmora::test::ScriptedPasses;

TEST(DoorScenario, EachScriptedPassIsOneEventWithItsDirectionAndStandingOrTurningBackNone) {
    const std::string scenario_path = VELMORA_SIM_SCENARIO_DIR "/door.json";
    std::ifstream scenario_file(scenario_path);
    const json scenario = json::parse(scenario_file);
    std::set<std::string> tags;
    const auto scripted = ScriptedPasses(scenario, &tags);
    std::size_t expected = 0;
    for (const auto& [epc, list] : scripted)
        expected += list.size();
    ASSERT_EQ(expected, 8u);  // 3 in, 3 out, one in and out again

    const fs::path dir = fs::temp_directory_path() / ("velmora-door-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "secret") << "door secret\n";
    business::test::Receiver receiver;
    const std::string config = (dir / "gateway.toml").string();
    // One reader, a side on each of its two antennas.
    std::ofstream(config) << "listen = \"127.0.0.1:0\"\n"
                          << "[[readers]]\nname = \"door\"\nuri = \"sim:?scenario=" << scenario_path
                          << "\"\n[readers.inventory]\nantennas = [1, 2]\n"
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
read_point = "urn:epc:id:sgln:0614141.00777.1"
[[webhooks]]
url = ")" << receiver.Url("/hook")
                          << R"("
secret_file = ")" << (dir / "secret").string()
                          << R"("
events = ["door_passed", "door_returned"]
batch_ms = 10
)";
    ServeOptions options;
    ReadConfigFile(config, options);

    std::atomic<bool> done{false};
    std::ostringstream out, err;
    std::thread serve([&] {
        Serve(options, VelmoraReaderOpener(), out, err, [&](Gateway& g) {
            while (!done)
                std::this_thread::sleep_for(50ms);
            // The receiver was there all along: no delivery failed, none waits.
            const std::string metrics = g.Metrics();
            const std::string labels =
                "{output=\"webhook 1\",url=\"" + receiver.Url("/hook") + "\"} 0\n";
            EXPECT_NE(metrics.find("velmora_business_output_failures_total" + labels),
                      std::string::npos);
            EXPECT_NE(metrics.find("velmora_business_output_waiting" + labels), std::string::npos);
        });
    });
    const auto passes = [&] {
        std::vector<json> events;
        for (const auto& r : receiver.All()) {
            const auto signature = r.headers.find("X-Velmora-Signature");
            EXPECT_NE(signature, r.headers.end());
            if (signature != r.headers.end()) {
                EXPECT_EQ(signature->second,
                          "sha256=" + business::HmacSha256Hex("door secret", r.body));
            }
            const json body = json::parse(r.body);
            for (const json& e : body["events"])
                if (e["type"] == "door_passed") events.push_back(e);
        }
        return events;
    };
    // The scenario's last pass ends at 21 s; a track ends pass_ms (3 s) after its last read.
    receiver.WaitFor([&](const auto&) { return passes().size() >= expected; }, 40000);
    std::this_thread::sleep_for(5s);  // anything more would come now
    done = true;
    serve.join();

    std::map<std::string, std::vector<std::string>> got;
    for (const json& e : passes()) {
        got[e["epc"].get<std::string>()].push_back(e["direction"].get<std::string>());
        EXPECT_EQ(e["door"], "door1");
        EXPECT_EQ(e["uri"].get<std::string>().rfind("urn:epc:", 0), 0u);
    }
    for (const std::string& epc : tags) {
        const auto want = scripted.count(epc) ? scripted.at(epc) : std::vector<std::string>{};
        EXPECT_EQ(got[epc], want) << "tag " << epc;
    }
    fs::remove_all(dir);
    std::cout << err.str();
}

}  // namespace
}  // namespace velmora::gateway
#endif
