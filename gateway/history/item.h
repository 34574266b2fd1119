// What the history's queue holds: the part of a gateway event the history keeps.
#pragma once

#include <cstdint>
#include <string>

#include "gateway/event.h"

namespace velmora::gateway::history {

struct Item {
    enum class Kind { Appeared, Seen, Gone, State, Settings };
    Kind kind = Kind::Seen;
    std::string reader;
    std::int64_t time_ms = 0;
    // Tag events
    std::string epc;
    int rssi = 0;
    int antenna = 0;
    // State events (and the reader's state and inventory with a settings event)
    std::string state;
    bool inventory = false;
    std::string error;
    std::string message;
    // Settings events: what changed, as a JSON object of at most kMaxChangesBytes
    std::string changes;
};

// The item of a gateway event, or false for an event the history does not keep.
bool ItemOf(const Event& event, Item& item);

}  // namespace velmora::gateway::history
