// Counters of the MQTT publisher, for /metrics and the gateway's state topic.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::gateway::mqtt {

struct Stats {
    bool connected = false;
    std::uint64_t connects = 0;       // successful connections (the first one included)
    std::uint64_t failures = 0;       // failed connection attempts and lost connections
    std::uint64_t published = 0;      // events handed to the broker connection
    std::uint64_t acknowledged = 0;   // events the broker acknowledged (QoS 1)
    std::uint64_t dropped_queue = 0;  // oldest events dropped from the memory queue
    std::uint64_t dropped_spool = 0;  // oldest events dropped from the spool (its size bound)
    std::uint64_t dropped_failed =
        0;  // events the client library refused, or the spool could not take
    std::uint64_t dropped_stop = 0;  // not delivered when the gateway stopped (no spool)
    std::uint64_t filtered = 0;      // left out by the choice of events (or folded in summaries)
    std::uint64_t queued = 0;        // events waiting in memory
    std::uint64_t queued_bytes = 0;
    std::uint64_t spooled = 0;  // events in the spool not acknowledged yet
    std::uint64_t spool_bytes = 0;
    std::uint64_t commands = 0;  // command requests answered
};

// The counters in the Prometheus text format (velmora_mqtt_*), with HELP and TYPE lines.
std::string PrometheusText(const Stats& stats);

}  // namespace velmora::gateway::mqtt
