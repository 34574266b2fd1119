// A gateway event as a spool record and back: the reader is the key, the event's type the kind,
// its JSON the bytes. For the outputs that queue and spool the gateway's events as they are.
#pragma once

#include <cstddef>
#include <utility>

#include "gateway/event.h"
#include "gateway/spool/record.h"

namespace velmora::gateway::spool {

inline Record ToRecord(Event event) {
    Record record;
    record.id = event.id;
    record.key = std::move(event.reader);
    record.sequence = event.sequence;
    record.kind = std::move(event.type);
    record.time_ms = event.time_ms;
    record.bytes = std::move(event.json);
    return record;
}

inline Event ToEvent(Record record) {
    Event event;
    event.id = record.id;
    event.reader = std::move(record.key);
    event.sequence = record.sequence;
    event.type = std::move(record.kind);
    event.time_ms = record.time_ms;
    event.json = std::move(record.bytes);
    return event;
}

// The weight of an event in a BoundedQueue.
struct EventCost {
    std::size_t operator()(const Event& event) const {
        return sizeof(Event) + event.reader.size() + event.type.size() + event.json.size();
    }
};

}  // namespace velmora::gateway::spool
