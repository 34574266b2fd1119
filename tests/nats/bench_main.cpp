// velmora_fleet_bench: `velmora serve` processes with simulated readers at full speed into a
// three-server JetStream cluster (three replicas) or a mosquitto broker, both started here on
// loopback as the tests start them. Reports the events per second stored (or received), whether
// every reader's sequence arrived without a gap or a repeat, the time from the read to the
// stream's storing it (to the subscriber's receiving it, for MQTT) at p50 and p99, and the CPU
// time of the gateway processes per event.
//   velmora_fleet_bench [--mode nats|mqtt] [--batch] [--gateways 1] [--readers 8] [--seconds 10]
//                       [--interval-ms 0]
// The figures are printed as one line of text and one of JSON.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "tests/mqtt/broker.h"
#include "tests/mqtt/percentile.h"
#include "tests/mqtt/subscriber.h"
#include "tests/nats/cluster.h"

using namespace velmora::gateway;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

struct Gateway {
    pid_t pid = -1;
    std::string log;
};

pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* out = std::freopen(log.c_str(), "w", stderr);
        (void)out;
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

double CpuSeconds(pid_t pid) {  // user + system time of a running process
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
        fields >> skip;  // state .. cmajflt
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::int64_t IsoMs(const std::string& iso) {  // 2027-01-02T15:53:01.123Z
    std::tm tm{};
    int ms = 0;
    if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms) < 6) {
        return 0;
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&tm)) * 1000 + ms;
}

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Tally {
    std::map<std::pair<std::string, std::string>, std::vector<std::uint64_t>> sequences;
    std::map<std::string, std::uint64_t> per_gateway;
    std::vector<std::int64_t> latency_ms;
    std::uint64_t events = 0;
    std::uint64_t messages = 0;
    std::int64_t first_ms = INT64_MAX, last_ms = 0;

    // One message: its gateway, its events, when it was stored (or received).
    void Add(const std::string& gateway, const std::string& data, std::int64_t at_ms) {
        ++messages;
        const json payload = json::parse(data, nullptr, false);
        if (payload.is_discarded()) return;
        const auto add = [&](const json& event) {
            if (!event.is_object() || !event.contains("sequence")) return;
            // Every event takes a sequence number; the figures count the reads.
            sequences[{gateway, event.at("reader")}].push_back(event.at("sequence"));
            if (event.value("type", "") == "state") return;
            ++per_gateway[gateway];
            ++events;
            const std::int64_t read = IsoMs(event.value("time", ""));
            if (read > 0) latency_ms.push_back(at_ms - read);
        };
        if (payload.is_array()) {
            for (const auto& event : payload)
                add(event);
        } else {
            add(payload);
        }
        first_ms = std::min(first_ms, at_ms);
        last_ms = std::max(last_ms, at_ms);
    }
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"velmora_fleet_bench: velmora serve into a JetStream cluster or mosquitto"};
    std::string mode = "nats";
    bool batch = false;
    int gateways = 1;
    int readers = 8;
    int seconds = 10;
    std::string tool = VELMORA_TOOL;
    app.add_option("--mode", mode)->check(CLI::IsMember({"nats", "mqtt"}));
    app.add_flag("--batch", batch, "one message per reader and round");
    app.add_option("--gateways", gateways)->check(CLI::Range(1, 256));
    app.add_option("--readers", readers, "simulated readers per gateway")->check(CLI::Range(1, 16));
    app.add_option("--seconds", seconds)->check(CLI::Range(1, 600));
    int interval_ms = 0;
    app.add_option("--interval-ms", interval_ms, "pause between a reader's rounds (0: none)");
    app.add_option("--tool", tool, "the velmora program");
    CLI11_PARSE(app, argc, argv);

    mqtt::test::TempDir dir;
    std::unique_ptr<nats::test::Cluster> cluster;
    std::unique_ptr<mqtt::test::Broker> broker;
    std::unique_ptr<mqtt::test::Subscriber> subscriber;
    Tally tally;
    if (mode == "nats") {
        cluster = std::make_unique<nats::test::Cluster>(3);
        cluster->Start();
    } else {
        broker = std::make_unique<mqtt::test::Broker>();
        broker->Start();
        subscriber = std::make_unique<mqtt::test::Subscriber>(broker->port(), "bench/#");
    }

    std::vector<Gateway> running(static_cast<std::size_t>(gateways));
    for (int g = 0; g < gateways; ++g) {
        // Plain simulated readers (no scenario): a field of tags read as fast as the simulator
        // answers.
        // With --interval-ms, a pause between each reader's rounds (a configuration file).
        std::vector<std::string> command = {tool, "serve", "--listen", "127.0.0.1:0",
                                            "--no-history"};
        if (interval_ms > 0) {
            const std::string config = dir.path() + "/gw-" + std::to_string(g + 1) + ".toml";
            std::ofstream file(config);
            for (int r = 1; r <= readers; ++r) {
                file << "[[readers]]\nname = \"sim" << r
                     << "\"\nuri = \"sim:?seed=" << g * readers + r
                     << "\"\n[readers.inventory]\ninterval_ms = " << interval_ms << "\n";
            }
            command.insert(command.end(), {"--config", config});
        } else {
            for (int r = 1; r <= readers; ++r) {
                command.push_back("--reader");
                command.push_back("sim" + std::to_string(r) +
                                  "=sim:?seed=" + std::to_string(g * readers + r));
            }
        }
        const std::string id = "gw-" + std::to_string(g + 1);
        if (mode == "nats") {
            command.insert(command.end(),
                           {"--nats", cluster->Urls(), "--nats-replicas", "3", "--nats-stream",
                            "BENCH", "--nats-prefix", "bench", "--nats-gateway-id", id,
                            "--nats-queue-events", "1000000"});
            if (batch) command.push_back("--nats-batch");
        } else {
            command.insert(command.end(),
                           {"--mqtt", broker->Url(), "--mqtt-gateway-id", id, "--mqtt-prefix",
                            "bench", "--mqtt-queue-events", "1000000"});
            if (batch) command.push_back("--mqtt-batch");
        }
        running[static_cast<std::size_t>(g)].log = dir.path() + "/" + id + ".log";
        running[static_cast<std::size_t>(g)].pid =
            Spawn(command, running[static_cast<std::size_t>(g)].log);
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::vector<double> cpu;
    for (const auto& gateway : running)
        cpu.push_back(CpuSeconds(gateway.pid));
    for (const auto& gateway : running)
        kill(gateway.pid, SIGTERM);
    for (auto& gateway : running)
        waitpid(gateway.pid, nullptr, 0);
    // The CPU time up to the stop; the drain after it is not in the figure.

    if (mode == "nats") {
        nats::test::Client client(cluster->Urls());
        for (const auto& stored : client.ReadAll("BENCH")) {
            const auto gateway_end = stored.message_id.find(':');
            tally.Add(stored.message_id.substr(0, gateway_end), stored.data,
                      stored.stored_ns / 1000000);
        }
    } else {
        std::this_thread::sleep_for(2s);  // what is still on its way to the subscriber
        // The subscriber keeps its arrival order, not its arrival time: the MQTT latency is
        // measured by velmora_mqtt_bench; here the count, the gaps and the repeats.
        const std::int64_t now = WallMs();
        for (const auto& message : subscriber->Messages()) {
            if (message.topic.find("/state") != std::string::npos) continue;
            const auto start = message.topic.find('/') + 1;
            tally.Add(message.topic.substr(start, message.topic.find('/', start) - start),
                      message.payload, now);
        }
    }

    std::uint64_t missing = 0, repeats = 0;
    for (auto& [key, values] : tally.sequences) {
        std::sort(values.begin(), values.end());
        const std::uint64_t unique =
            static_cast<std::uint64_t>(std::unique(values.begin(), values.end()) - values.begin());
        repeats += values.size() - unique;
        values.resize(unique);
        missing += values.back() - unique;  // sequence numbers below the last that never came
    }
    double cpu_total = 0;
    for (const double c : cpu)
        cpu_total += c;
    const double span_s =
        tally.last_ms > tally.first_ms ? (tally.last_ms - tally.first_ms) / 1000.0 : 1.0;
    const double rate =
        mode == "nats" ? tally.events / span_s : tally.events / static_cast<double>(seconds);
    json figures{{"mode", mode},
                 {"interval_ms", interval_ms},
                 {"batch", batch},
                 {"gateways", gateways},
                 {"readers_per_gateway", readers},
                 {"seconds", seconds},
                 {"events", tally.events},
                 {"messages", tally.messages},
                 {"events_per_s", static_cast<std::uint64_t>(rate)},
                 {"missing", missing},
                 {"repeats", repeats},
                 {"gateway_cpu_s", cpu_total},
                 {"gateway_cpu_us_per_event",
                  tally.events > 0 ? cpu_total * 1e6 / static_cast<double>(tally.events) : 0},
                 {"gateway_cpu_cores_each", cpu_total / gateways / seconds}};
    if (mode == "nats") {
        figures["read_to_stored_ms_p50"] = mqtt::test::Percentile(tally.latency_ms, 0.5);
        figures["read_to_stored_ms_p99"] = mqtt::test::Percentile(tally.latency_ms, 0.99);
    }
    std::cout << mode << (batch ? " batches" : " one event a message") << ": " << gateways
              << " gateway(s) x " << readers << " readers, " << tally.events << " events in "
              << tally.messages << " messages, " << static_cast<std::uint64_t>(rate)
              << " events/s, missing " << missing << ", repeated " << repeats << std::endl;
    std::cout << figures.dump() << std::endl;
    for (const auto& gateway : running) {
        std::ifstream log(gateway.log);
        std::string line;
        int shown = 0;
        while (std::getline(log, line) && shown < 12) {
            if (line.find("drop") != std::string::npos ||
                line.find("stopped") != std::string::npos ||
                line.find("differs") != std::string::npos) {
                std::cerr << line << "\n";
                ++shown;
            }
        }
        if (gateways > 2) break;  // one gateway's lines are enough
    }
    return 0;
}
