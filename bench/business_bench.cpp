// Figures of the business events (README, "Business event figures"):
//   business_bench door [--passes N] [--seed S] [--noise RSSI]
//     N scripted passes through a door (in and out, at 1 to 2.5 m/s, staggered so that several
//     tags are at the door at once), with tags that come to the door and turn back, tags that
//     stand near it and far-away tags read only by reflections, played by two simulated readers
//     (one per side, the real simulated reader with its timed inventory rounds and radio model,
//     on a virtual clock) into the event engine. Prints the share of passes given the right
//     direction, the false passes (a pass event where the script has none), the missed ones,
//     and when each pass was decided: after the tag crossed the door line, and against the
//     pass's last read at the door.
//   business_bench outputs [--events N]
//     N business events through the EPCIS capture output and a webhook, each to a receiver of
//     its own on loopback: events per second from the first push to the last delivery.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gateway/business/delivery.h"
#include "gateway/business/engine.h"
#include "gateway/business/epcis.h"
#include "gateway/business/formats.h"
#include "sim/frame_builder.h"
#include "sim/in_process_link.h"
#include "sim/scenario.h"
#include "sim/simulated_reader.h"

namespace {

using namespace velmora;
using json = nlohmann::json;
namespace business = gateway::business;

// Measures the business event code in one of two runs that main picks by its first argument. The
// door run builds a seeded scene together with the expected passes of each tag, lets two simulated
// readers take turns on virtual clocks, feeds their decoded reads to the engine and scores its
// pass events against the script by EPC. The output run starts two HTTP receivers in the same
// process, pushes each record into two deliveries and waits until both receivers have counted them
// all.
struct Script {
    std::string epc;
    std::vector<std::string> passes;  // "in" / "out", in order
    std::vector<double> crossings;    // scenario seconds when it crosses the door line
};

// Makes 24 hex digits (96 bits): 15 fixed, one for the group, eight for the number. That holds for
// groups 0 to 15. The group keeps the kinds of tag apart, since each kind counts from 0.
std::string Epc(int group, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "3034257BF400B78%01X%08X", group, n);
    return text;
}

// A scenario of `passes` passes and the noise around them; fills `scripts`.
json DoorScenario(int passes, unsigned seed, double noise, std::vector<Script>& scripts,
                  double& end) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    json tags = json::array();
    double t = 1;
    for (int i = 0; i < passes; ++i) {
        const bool in = unit(random) < 0.5;
        const double speed = 1 + 1.5 * unit(random);  // m/s
        const double x = -1 + 2 * unit(random);
        const double from = in ? -4.5 : 4.5, to = -from;
        const double length = 9 / speed;
        // The door line is y = 0 with the outside at negative y, and constant speed puts the
        // crossing at half the path time. At 1.5 m/s the 9 m take 6 s, so a tag that starts at t =
        // 10 crosses at 13.
        Script script{Epc(1, i), {in ? "in" : "out"}, {t + length / 2}};
        tags.push_back({{"epc", script.epc}, {"path", {{t, x, from}, {t + length, x, to}}}});
        scripts.push_back(script);
        // Only passes raise end, and that is enough: a tag that turns back starts at most 0.85 s
        // after the last pass and is gone 6 s later, while that pass takes at least 3.6 s and Door
        // plays on for 5 more, 8.6 s against 6.85.
        end = std::max(end, t + length);
        t += 0.35 + 0.5 * unit(random);  // the next one follows close behind
    }
    // Every tenth pass a tag comes to the door, waits, and turns back (no pass).
    for (int i = 0; i < passes / 10; ++i) {
        const double start = 1 + unit(random) * (t - 1);
        const bool outside = unit(random) < 0.5;
        const double side = outside ? -1 : 1;
        // Stops 0.6 to 1 m short of the line on the side it came from, so any pass event for this
        // tag is false.
        const double stop = side * (0.6 + 0.4 * unit(random));
        const double x = -1 + 2 * unit(random);
        tags.push_back({{"epc", Epc(2, i)},
                        {"path",
                         {{start, x, side * 4.5},
                          {start + 2, x, stop},
                          {start + 3 + unit(random) * 2, x, stop},
                          {start + 6, x, side * 4.5}}}});
        scripts.push_back({Epc(2, i), {}, {}});
    }
    // Tags that stand near the door the whole time, and far ones only reflections reach.
    for (int i = 0; i < 8; ++i) {
        const double side = i % 2 == 0 ? -1 : 1;
        tags.push_back(
            {{"epc", Epc(3, i)}, {"at", {-2 + 4 * unit(random), side * (1 + unit(random))}}});
        scripts.push_back({Epc(3, i), {}, {}});
    }
    for (int i = 0; i < 4; ++i) {
        // The nearer antenna is about 5.5 m away and the other about 7.5. Both distances lie
        // beyond range plus edge (4 + 1) and within stray_range (8); keep it so when changing the
        // radio figures below, or these tags stop testing reflections.
        tags.push_back(
            {{"epc", Epc(4, i)}, {"at", {-1 + 2 * unit(random), (i % 2 ? 1 : -1) * 6.5}}});
        scripts.push_back({Epc(4, i), {}, {}});
    }
    return {{"seed", seed},
            {"radio",
             {{"rssi_at_1m", 200},
              {"rssi_per_decade", 30},
              {"rssi_noise", noise},
              {"range", 4},
              {"edge", 1},
              {"stray", 0.03},
              {"stray_range", 8}}},
            {"antennas", {{"1", {0, -1}}, {"2", {0, 1}}}},
            {"tags", tags}};
}

struct Side {
    std::shared_ptr<sim::SimulatedReader> reader;
    std::unique_ptr<sim::InProcessLink> link;
    std::uint8_t antenna;
    sim::TimePoint start;
};

double Millis(sim::TimePoint from, sim::TimePoint to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One inventory round on the side's antenna; the reads with their virtual times (ms).
void Round(Side& side, std::vector<business::Read>& reads, const std::string& name) {
    const sim::Bytes request = sim::BuildRequest(0xFF, 0x01, {0x04, 0x00, 0x00, side.antenna, 10});
    const sim::Reply reply = side.link->Exchange(request);
    sim::Microseconds at{0};
    for (const sim::Chunk& chunk : reply.chunks) {
        at += chunk.delay;
        // at sums the delays up to this chunk, and this function advances the link's clock only
        // after the loop. With the clock 2000 ms past start, delays of 12 and 8 ms give reads at
        // 2012 and 2020.
        const double ms = Millis(side.start, side.link->now()) + double(at.count()) / 1000;
        const sim::Bytes& bytes = chunk.bytes;
        for (std::size_t f = 0; f < bytes.size();) {
            // Len does not count itself. One record with a 12-byte EPC gives Len 21 and size 22:
            // six header bytes, 14 for the record, two of CRC.
            const std::size_t size = std::size_t{bytes[f]} + 1;
            if (f + size > bytes.size()) break;
            // Frame: Len Adr reCmd Status Ant Num records... CRC(2)
            if (size >= 8 && bytes[f + 2] == 0x01) {
                std::size_t r = f + 6;
                const std::size_t end = f + size - 2;
                while (r < end) {
                    const std::size_t length = bytes[r];
                    // A record is a length byte, the EPC and an RSSI byte. In a 22-byte frame at f
                    // = 0, r is 6 and end 20, and 6 + 1 + 12 + 1 just fits. A record that would
                    // reach into the CRC ends the frame.
                    if (r + 1 + length + 1 > end) break;
                    business::Read read;
                    read.reader = name;
                    read.antenna = side.antenna == 1 ? 1 : 2;
                    char hex[3];
                    for (std::size_t k = 0; k < length; ++k) {
                        std::snprintf(hex, sizeof hex, "%02X", bytes[r + 1 + k]);
                        read.epc += hex;
                    }
                    read.rssi = bytes[r + 1 + length];
                    read.time_ms = static_cast<std::int64_t>(ms);
                    reads.push_back(std::move(read));
                    r += length + 2;
                }
            }
            f += size;
        }
    }
    // Rounding up takes the clock past the last chunk: 12.3 ms of delays advance it by 14. The
    // extra millisecond also moves it on when a reply has no delay, without which Door could pick
    // this side at the same time for ever.
    side.link->Advance(std::chrono::ceil<sim::Milliseconds>(at) + sim::Milliseconds(1));
}

// Returns 1 only if the scenario does not parse. passes must be above 0, as main makes sure,
// because the share of right passes divides by it.
int Door(int passes, unsigned seed, double noise) {
    std::vector<Script> scripts;
    double end = 0;
    const json document = DoorScenario(passes, seed, noise, scripts, end);
    std::string error;
    const auto scenario = sim::Scenario::Parse(document.dump(), &error);
    if (!scenario) {
        std::fprintf(stderr, "scenario: %s\n", error.c_str());
        return 1;
    }
    Side sides[2];
    for (int i = 0; i < 2; ++i) {
        sim::ReaderOptions options;
        options.timed_inventory = true;
        options.scenario = scenario;
        options.seed = seed + i;
        sides[i].reader = std::make_shared<sim::SimulatedReader>(options);
        sides[i].link = std::make_unique<sim::InProcessLink>(sides[i].reader);
        sides[i].reader->StartScenario(sides[i].link->now());
        sides[i].start = sides[i].link->now();
        sides[i].antenna = static_cast<std::uint8_t>(i == 0 ? 1 : 2);
    }
    business::BusinessOptions places;
    business::DoorConfig door;
    door.name = "door";
    // These names must match the ones handed to Round below, and the antenna numbers the ones it
    // puts into each read.
    door.outside.antennas = {{"outside", 1}};
    door.inside.antennas = {{"inside", 2}};
    places.doors = {door};
    business::Engine engine(places);

    std::vector<business::BusinessEvent> events;
    std::vector<std::int64_t> decided_at;  // virtual ms when each event was made
    std::map<std::string, std::int64_t> last_read;
    std::vector<std::pair<std::size_t, std::int64_t>> last_read_of_event;
    std::vector<business::Read> reads;
    std::size_t total_reads = 0;
    const double stop_ms = (end + 5) * 1000;
    for (;;) {
        // The side whose clock is behind goes next, so neither runs far ahead. Read times can
        // still step back between rounds, because the rounds of the two sides overlap.
        Side& next = Millis(sides[0].start, sides[0].link->now()) <=
                             Millis(sides[1].start, sides[1].link->now())
                         ? sides[0]
                         : sides[1];
        const double now = Millis(next.start, next.link->now());
        if (now > stop_ms) break;
        reads.clear();
        Round(next, reads, &next == &sides[0] ? "outside" : "inside");
        total_reads += reads.size();
        for (const business::Read& read : reads) {
            last_read[read.epc] = read.time_ms;
            // Each engine call is bracketed by the size of events, which keeps decided_at parallel
            // to it whether a call adds none, one or several.
            const std::size_t before = events.size();
            engine.OnRead(read, events);
            for (std::size_t e = before; e < events.size(); ++e)
                decided_at.push_back(read.time_ms);
        }
        const std::size_t before = events.size();
        // now is where this round began, not where it ended. The other side's clock is not behind
        // it, so no read still to come is older than this; the later time could overtake them.
        engine.Tick(static_cast<std::int64_t>(now), events);
        for (std::size_t e = before; e < events.size(); ++e)
            decided_at.push_back(static_cast<std::int64_t>(now));
    }

    // Compare with the script.
    std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> got;
    for (std::size_t e = 0; e < events.size(); ++e) {
        if (events[e].kind != business::BusinessEvent::Kind::Passed) continue;
        got[events[e].epc].push_back({events[e].inward ? "in" : "out", decided_at[e]});
    }
    std::size_t scripted = 0, right = 0, wrong = 0, missed = 0, false_passes = 0;
    std::vector<double> after_crossing, after_last_read;
    for (const Script& script : scripts) {
        const auto& list = got[script.epc];
        scripted += script.passes.size();
        // Decisions are matched by position within one EPC. If a tag scripted for a single "in"
        // yields "out" and then "in", the first counts as wrong and the second as false.
        for (std::size_t i = 0; i < std::max(list.size(), script.passes.size()); ++i) {
            if (i >= script.passes.size()) {
                ++false_passes;
            } else if (i >= list.size()) {
                ++missed;
            } else if (list[i].first == script.passes[i]) {
                ++right;
                after_crossing.push_back(double(list[i].second) - script.crossings[i] * 1000);
                // last_read holds the tag's final read of the whole run on either side, so a
                // decision at 5200 ms with reads until 6100 gives -900.
                after_last_read.push_back(double(list[i].second - last_read[script.epc]));
            } else {
                ++wrong;
            }
        }
    }
    // Takes a copy, so sorting leaves the caller's list alone. The index is p times the count, cut
    // to a whole number: of 1000 values 0.95 picks index 950, and 1.0 gives 1000, held at 999, the
    // maximum. An empty list, when no pass was right, gives 0.
    const auto percentile = [](std::vector<double> values, double p) {
        if (values.empty()) return 0.0;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
    };
    std::printf(
        "door (RSSI noise %.0f): %zu scripted passes, %zu tags that turn back, stand or are far; "
        "%zu reads "
        "over %.0f s of scenario time\n",
        noise, scripted, scripts.size() - std::size_t(passes), total_reads, end);
    std::printf(
        "  right direction: %zu (%.2f %%), wrong direction: %zu, missed: %zu, false "
        "passes: %zu\n",
        right, 100.0 * double(right) / double(scripted), wrong, missed, false_passes);
    std::printf(
        "  decided after the door line was crossed: median %.0f ms, p95 %.0f ms, max "
        "%.0f ms\n",
        percentile(after_crossing, 0.5), percentile(after_crossing, 0.95),
        percentile(after_crossing, 1.0));
    std::printf(
        "  decided against the pass's last read at the door: median %.0f ms, p95 %.0f "
        "ms, max %.0f ms (negative: before it)\n",
        percentile(after_last_read, 0.5), percentile(after_last_read, 0.95),
        percentile(after_last_read, 1.0));
    return 0;
}

int Outputs(int count) {
    std::atomic<std::uint64_t> epcis_events{0}, webhook_events{0};
    httplib::Server epcis, webhook;
    epcis.Post("/epcis/capture", [&](const httplib::Request& request, httplib::Response& response) {
        const json document = json::parse(request.body);
        epcis_events += document["epcisBody"]["eventList"].size();
        response.status = 202;
    });
    webhook.Post("/hook", [&](const httplib::Request& request, httplib::Response& response) {
        const auto signature = request.get_header_value("X-Velmora-Signature");
        // Signs the body again with the key given to WebhookRequest below. A mismatch returns
        // before the count, so the webhook's total covers only events whose signature was right.
        if (signature != "sha256=" + business::HmacSha256Hex("secret", request.body)) {
            response.status = 401;
            return;
        }
        webhook_events += json::parse(request.body)["events"].size();
        response.status = 200;
    });
    const int epcis_port = epcis.bind_to_any_port("127.0.0.1");
    const int webhook_port = webhook.bind_to_any_port("127.0.0.1");
    std::thread a([&] { epcis.listen_after_bind(); });
    std::thread b([&] { webhook.listen_after_bind(); });
    while (!epcis.is_running() || !webhook.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    business::BusinessOptions places;
    business::DoorConfig door;
    door.name = "door3";
    door.read_point = "urn:epc:id:sgln:0614141.00777.3";
    door.inside_location = "urn:epc:id:sgln:0614141.00777.0";
    places.doors = {door};
    business::DeliveryOptions o;
    o.batch_events = 500;
    // Room for all events at once, since the loop below pushes without waiting for deliveries.
    o.queue_events = std::size_t(count) + 1;
    o.name = "epcis";
    o.url = "http://127.0.0.1:" + std::to_string(epcis_port) + "/epcis/capture";
    business::Delivery to_epcis(
        o,
        [&](const std::vector<velmora::gateway::spool::Record>& batch) {
            return business::EpcisRequest(batch, places, "", 0);
        },
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    o.name = "webhook";
    o.url = "http://127.0.0.1:" + std::to_string(webhook_port) + "/hook";
    business::Delivery to_webhook(
        o,
        [](const std::vector<velmora::gateway::spool::Record>& batch) {
            return business::WebhookRequest(batch, "secret", "X-Velmora-Signature");
        },
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });

    // Building the events is part of the time measured, as each is made just before it is pushed.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const std::string epc = Epc(5, i);
        json event = {{"id", i + 1},
                      {"type", "door_passed"},
                      {"reader", "dock"},
                      {"sequence", i + 1},
                      {"time", "2027-01-02T10:00:00.000Z"},
                      {"epc", epc},
                      {"uri", "urn:epc:raw:96.x" + epc},
                      {"door", "door3"},
                      {"direction", "in"},
                      {"antenna", 2},
                      {"rssi", 201},
                      {"time_ms", 1798884000000 + i},
                      {"event_id", business::EventId(epc + std::to_string(i))}};
        velmora::gateway::spool::Record record;
        record.id = std::uint64_t(i + 1);
        record.key = "dock";
        record.sequence = std::uint64_t(i + 1);
        record.kind = "door_passed";
        record.bytes = event.dump();
        to_epcis.Push(record);
        // This is the record's last use, so it can be moved; the push before it still needs it
        // whole.
        to_webhook.Push(std::move(record));
    }
    // Ends when both receivers have counted all events, so the slower output sets the time, and
    // with it the one rate printed for both.
    while (epcis_events < std::uint64_t(count) || webhook_events < std::uint64_t(count))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "outputs: %d business events to an EPCIS repository and to a webhook (each its "
        "own loopback receiver) in %.2f s: %.0f events/s through each output\n",
        count, seconds, double(count) / seconds);
    // The senders stop before the receivers they post to. Stopping a server makes its
    // listen_after_bind return, which lets the joins finish; a std::thread destroyed without a
    // join would end the program.
    to_epcis.Stop();
    to_webhook.Stop();
    epcis.stop();
    webhook.stop();
    a.join();
    b.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    int n = 0;
    unsigned seed = 1;
    double noise = 3;
    // Options come in pairs of name and value, so a last name without a value is ignored, as are
    // unknown names. --passes and --events both set n, and a value that is not a number or not
    // above 0 falls back to the default of the chosen mode.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--passes") || !std::strcmp(argv[i], "--events"))
            n = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--seed")) seed = unsigned(std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--noise")) noise = std::atof(argv[i + 1]);
    }
    if (mode == "door") return Door(n > 0 ? n : 1000, seed, noise);
    if (mode == "outputs") return Outputs(n > 0 ? n : 100000);
    std::fprintf(stderr,
                 "usage: business_bench door [--passes N] [--seed S] [--noise RSSI] | outputs "
                 "[--events N]\n");
    return 2;
}
