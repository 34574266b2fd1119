// What the gateway shows of a reader: its state and counters, and the frames of its trace.
// The gateway fills them; the JSON views (json_views.h) and the outputs read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "gateway/reader_port.h"

namespace velmora::gateway {

// A reader as the API shows it.
struct ReaderView {
    std::string name;
    std::string uri;
    std::string state;  // "connecting", "connected", "reconnecting", "lost", "offline", "stopped"
    bool inventory = false;
    std::string error;  // the last error kind, "" when none
    std::string error_message;
    std::int64_t state_since_ms = 0;
    std::optional<ReaderInfo> info;
    InventorySettings settings;
    std::uint64_t reads = 0;
    std::size_t tags_present = 0;
    WatchCounters counters;
    std::map<std::string, std::uint64_t> errors;  // by kind
    bool trace = false;
};

struct TraceFrame {
    std::uint64_t sequence = 0;
    std::int64_t time_ms = 0;
    int direction = 0;  // 0 sent, 1 received
    std::string hex;
    bool masked = false;
};

}  // namespace velmora::gateway
