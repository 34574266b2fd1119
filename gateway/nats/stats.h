// Counters of the NATS output, for /metrics.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::gateway::nats {

struct Stats {
    bool connected = false;
    bool stream_ready = false;
    std::uint64_t connects = 0;         // connections made (reconnections included)
    std::uint64_t disconnects = 0;      // connections lost
    std::uint64_t failures = 0;         // failed connection attempts
    std::uint64_t published = 0;        // messages handed to the connection (resends included)
    std::uint64_t acknowledged = 0;     // messages the stream acknowledged
    std::uint64_t events_stored = 0;    // events in those messages
    std::uint64_t duplicates = 0;       // acknowledged as repeats the stream already had
    std::uint64_t resent = 0;           // messages sent again after an error or a timeout
    std::uint64_t dropped_queue = 0;    // events dropped from the memory queue (its bound)
    std::uint64_t dropped_spool = 0;    // events dropped from the spool (its bound)
    std::uint64_t dropped_refused = 0;  // events the stream refused for good, or the spool
    std::uint64_t dropped_stop = 0;     // not acknowledged when the gateway stopped (no spool)
    std::uint64_t queued = 0;           // messages waiting in memory
    std::uint64_t spooled = 0;          // messages in the spool not acknowledged yet
    std::uint64_t inflight = 0;         // messages published, not acknowledged yet
};

// The counters in the Prometheus text format (velmora_nats_*), with HELP and TYPE lines.
std::string PrometheusText(const Stats& stats);

}  // namespace velmora::gateway::nats
