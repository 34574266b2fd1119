// velmora serve --nats end to end: simulated readers through the gateway into a stream, with
// and without batches, every read stored once and a batch per round.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/mqtt/child.h"
#include "tests/nats/cluster.h"

namespace velmora::gateway::nats {
namespace {

using namespace std::chrono_literals;

TEST(NatsServe, EveryReadOfTheSimulatedReadersIsStoredOnceWithAndWithoutBatches) {
    test::Cluster server(1);
    server.Start();
    test::TempDir dir;
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batches" : "one event a message");
        const std::string stream = batch ? "SERVEBATCH" : "SERVEONE";
        // Two simulated readers with a pause between rounds: a pace the output takes whole.
        const std::string config = dir.path() + "/" + stream + ".toml";
        std::ofstream(config) << "[[readers]]\nname = \"r1\"\nuri = \"sim:?seed=1\"\n"
                              << "[readers.inventory]\ninterval_ms = 20\n"
                              << "[[readers]]\nname = \"r.2\"\nuri = \"sim:?seed=2\"\n"
                              << "[readers.inventory]\ninterval_ms = 20\n";
        std::vector<std::string> command = {
            VELMORA_TOOL,        "serve",  "--listen",      "127.0.0.1:0",
            "--config",          config,   "--nats",        server.Url(0),
            "--nats-stream",     stream,   "--nats-prefix", batch ? "batched" : "single",
            "--nats-gateway-id", "door-1", "--no-history"};
        if (batch) command.push_back("--nats-batch");
        mqtt::test::Child gateway(command);
        ASSERT_TRUE(gateway.WaitForLine("http://", 20s));
        test::Client client(server.Url(0));
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (client.Count(stream) < 20 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        gateway.Signal(SIGTERM);
        EXPECT_EQ(gateway.Wait(), 0) << gateway.Errors();

        std::map<std::string, std::vector<std::uint64_t>> sequences;
        std::size_t arrays = 0;
        for (const auto& message : client.ReadAll(stream)) {
            const auto payload = nlohmann::json::parse(message.data);
            const bool is_array = payload.is_array();
            arrays += is_array;
            EXPECT_EQ(is_array, batch) << message.subject;
            const std::string suffix = is_array ? ".batch" : ".events";
            EXPECT_EQ(message.subject.substr(message.subject.size() - suffix.size()), suffix);
            for (const auto& event : is_array ? payload : nlohmann::json::array({payload}))
                sequences[event.at("reader")].push_back(event.at("sequence"));
        }
        ASSERT_EQ(sequences.size(), 2u) << gateway.Errors();
        for (auto& [reader, got] : sequences) {
            // Stopped cleanly: every event the gateway made is there, once, in order.
            std::vector<std::uint64_t> expected;
            for (std::uint64_t n = 1; n <= got.size(); ++n)
                expected.push_back(n);
            EXPECT_EQ(got, expected) << reader << "\n" << gateway.Errors();
        }
        if (batch) {
            const std::size_t events = sequences["r1"].size() + sequences["r.2"].size();
            EXPECT_LT(arrays, events);  // several events in a message: one per round
        }
    }
}

}  // namespace
}  // namespace velmora::gateway::nats
