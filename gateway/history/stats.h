// Counters of the history writer, for /metrics.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::gateway::history {

struct Stats {
    bool database_up = false;  // the last write (or the open) succeeded
    std::uint64_t queued = 0;  // events waiting in memory, the batch being written included
    std::uint64_t open_visits = 0;
    std::uint64_t visits_written = 0;  // visit rows written (a visit is written again as it grows)
    std::uint64_t reads_written = 0;
    std::uint64_t events_written = 0;
    std::uint64_t business_written = 0;
    std::uint64_t batches = 0;
    std::uint64_t dropped_reads = 0;     // reads refused past the queue's bound
    std::uint64_t dropped_events = 0;    // tag and reader events refused past the hard bound
    std::uint64_t dropped_business = 0;  // business events refused past the hard bound
    std::uint64_t failures_unavailable = 0;
    std::uint64_t failures_full = 0;
    std::uint64_t failures_other = 0;
    std::uint64_t retention_removed = 0;
};

// velmora_history_* in the Prometheus text format, with HELP and TYPE lines.
std::string PrometheusText(const Stats& stats);

}  // namespace velmora::gateway::history
