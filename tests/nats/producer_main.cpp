// velmora_nats_producer: makes gateway events for N readers and publishes them through the NATS
// output, standing in for `velmora serve` in the restart test. Prints "spooled N" once N events
// are in the spool (or stored), "stored N" once the stream acknowledged N events; with --hold it
// keeps running until it is killed, else it stops cleanly.
#include <CLI/CLI.hpp>
#include <iostream>
#include <thread>

#include "gateway/nats/cli_options.h"
#include "gateway/nats/publisher.h"
#include "tests/mqtt/test_events.h"

using namespace velmora::gateway;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    CLI::App app{"velmora_nats_producer: test events through the NATS output"};
    nats::NatsCommandLine command_line;
    nats::AddNatsOptions(app, command_line);
    nats::NatsOptions& options = command_line.given;
    int readers = 2;
    std::uint64_t events = 100;
    double rate = 0;
    bool hold = false;
    std::uint64_t expect_stored = 0;
    app.add_option("--readers", readers)->check(CLI::Range(1, 64));
    app.add_option("--events", events, "per reader");
    app.add_option("--rate", rate, "events per second over all readers; 0: at once");
    app.add_option("--expect-stored", expect_stored, "print 'stored N' once N are stored");
    app.add_flag("--hold", hold);
    CLI11_PARSE(app, argc, argv);
    options.reconnect_wait_ms = 100;
    try {
        nats::Publisher publisher(nats::Resolve(options),
                                  [](const std::string& line) { std::cerr << line << std::endl; });
        const auto wait = [&](const auto& done) {
            while (!done(publisher.Snapshot()))
                std::this_thread::sleep_for(5ms);
        };
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t made = 0;
        for (std::uint64_t n = 1; n <= events; ++n) {
            for (int r = 0; r < readers; ++r) {
                publisher.Publish(
                    mqtt::test::MakeEvent("reader-" + std::to_string(r + 1), n, ++made));
                if (rate > 0) {
                    std::this_thread::sleep_until(
                        start +
                        std::chrono::microseconds(static_cast<std::int64_t>(made * 1e6 / rate)));
                }
            }
        }
        std::cout << "produced " << made << std::endl;
        if (!options.spool_dir.empty() && made > 0) {
            wait([&](const nats::Stats& s) {
                return s.queued == 0 && s.spooled + s.events_stored >= made;
            });
            std::cout << "spooled " << made << std::endl;
        }
        if (expect_stored > 0) {
            wait([&](const nats::Stats& s) { return s.events_stored >= expect_stored; });
            std::cout << "stored " << expect_stored << std::endl;
        }
        if (hold) {
            for (;;)
                std::this_thread::sleep_for(1s);
        }
        publisher.Stop();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "velmora_nats_producer: " << error.what() << std::endl;
        return 1;
    }
}
