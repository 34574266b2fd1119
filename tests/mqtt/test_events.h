// Events as the gateway makes them, for the tests, the test producer and the benchmark: one
// "seen" event per read, with the reader's per-reader sequence and the read's time, and the
// wall time in microseconds when it was made (for the time to the subscriber).
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gateway/event.h"

namespace velmora::gateway::mqtt::test {

inline std::int64_t WallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

inline Event MakeEvent(const std::string& reader, std::uint64_t sequence, std::uint64_t id,
                       const std::string& type = "seen") {
    Event event;
    event.id = id;
    event.reader = reader;
    event.sequence = sequence;
    event.type = type;
    const std::int64_t micros = WallMicros();
    event.time_ms = micros / 1000;
    nlohmann::json json{{"id", id},     {"reader", reader},         {"sequence", sequence},
                        {"type", type}, {"time_ms", event.time_ms}, {"made_us", micros}};
    if (type == "state") {
        json["state"] = "connected";
        json["inventory"] = true;
    } else {
        char epc[32];
        std::snprintf(epc, sizeof epc, "E2000000%016llX",
                      static_cast<unsigned long long>(sequence));
        json["epc"] = epc;
        json["rssi"] = -50;
        json["antenna"] = 1;
    }
    event.json = json.dump();
    return event;
}

// first, first + 1, ..., last: the sequence numbers a reader's events must arrive with.
inline std::vector<std::uint64_t> Range(std::uint64_t first, std::uint64_t last) {
    std::vector<std::uint64_t> values;
    for (auto v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

}  // namespace velmora::gateway::mqtt::test
