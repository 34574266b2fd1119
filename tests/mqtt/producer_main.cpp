// velmora_mqtt_producer: makes gateway events for N readers and publishes them through the MQTT
// publisher, standing in for `velmora serve` in the tests (last will on a kill, restart with a
// spool). Prints "connected" once connected, "produced N" when every event is handed over,
// "spooled N" once N events are in the spool, and "acknowledged N" once the broker has them all;
// then, with --hold, it keeps running until it is killed; else it stops cleanly.
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <thread>

#include "gateway/mqtt/cli_options.h"
#include "gateway/mqtt/publisher.h"
#include "gateway/spool/spool.h"
#include "tests/mqtt/test_events.h"

using namespace velmora::gateway::mqtt;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    CLI::App app{"velmora_mqtt_producer: test events through the MQTT publisher"};
    MqttCommandLine command_line;
    AddMqttOptions(app, command_line);
    PublisherOptions& options = command_line.given;
    int readers = 2;
    std::uint64_t events = 100;
    std::uint64_t first = 1;
    double rate = 0;
    bool hold = false;
    int reconnect_ms = 100;
    app.add_option("--readers", readers)->check(CLI::Range(1, 64));
    app.add_option("--events", events, "per reader");
    app.add_option("--first-sequence", first);
    app.add_option("--rate", rate, "events per second over all readers; 0: at once");
    app.add_option("--reconnect-ms", reconnect_ms, "first and longest reconnect pause");
    app.add_flag("--hold", hold);
    CLI11_PARSE(app, argc, argv);
    options.reconnect_min_ms = reconnect_ms;
    options.reconnect_max_ms = reconnect_ms;

    try {
        Publisher publisher(Resolve(options),
                            [](const std::string& line) { std::cerr << line << std::endl; });
        const auto wait = [&](const auto& done) {
            while (!done(publisher.Snapshot()))
                std::this_thread::sleep_for(5ms);
        };
        std::thread connected([&] {
            wait([](const Stats& s) { return s.connected; });
            std::cout << "connected" << std::endl;
        });
        connected.detach();

        const auto start = std::chrono::steady_clock::now();
        std::uint64_t made = 0;
        for (std::uint64_t n = 0; n < events; ++n) {
            for (int r = 0; r < readers; ++r) {
                publisher.Publish(test::MakeEvent("reader-" + std::to_string(r + 1), first + n,
                                                  first * readers + made));
                ++made;
                if (rate > 0) {
                    std::this_thread::sleep_until(
                        start +
                        std::chrono::microseconds(static_cast<std::int64_t>(made * 1e6 / rate)));
                }
            }
        }
        std::cout << "produced " << made << std::endl;
        if (!options.spool_dir.empty()) {
            wait([&](const Stats& s) { return s.spooled + s.acknowledged >= made; });
            std::cout << "spooled " << made << std::endl;
        }
        if (hold) {
            std::thread([&] {
                wait([&](const Stats& s) { return s.acknowledged >= made; });
                std::cout << "acknowledged " << made << std::endl;
            }).detach();
            for (;;)
                std::this_thread::sleep_for(1s);
        }
        publisher.Stop();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "velmora_mqtt_producer: " << error.what() << std::endl;
        return 1;
    }
}
