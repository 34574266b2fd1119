// What the history's queue holds: the part of a gateway event the history keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gateway/event.h"
#include "gateway/history/rows.h"

namespace velmora::gateway::history {

struct Item {
    enum class Kind { Appeared, Seen, Gone, State, Settings, Business };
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
    // Business events: the row but its gateway and id (shared: an item stays small and cheap
    // to move for the reads that make most of the queue)
    std::shared_ptr<const BusinessEvent> business;
};

// The longest text a business event's field keeps (names, URIs): the gateway's own are far
// shorter; an event past the bound is not kept rather than cut.
constexpr std::size_t kMaxBusinessText = 512;

// The gateway's business event types the history keeps (docs/business-events.md).
bool IsBusinessEventType(const std::string& type);

// The item of a gateway event, or false for an event the history does not keep.
bool ItemOf(const Event& event, Item& item);

}  // namespace velmora::gateway::history
