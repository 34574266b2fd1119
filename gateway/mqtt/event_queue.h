// The events waiting in memory for the broker: the shared bounded queue (gateway/spool/) of
// gateway events. Past a bound the oldest events are dropped (and counted), so the newest reads
// always get in.
#pragma once

#include "gateway/event.h"
#include "gateway/spool/bounded_queue.h"

namespace velmora::gateway::mqtt {

// What an event costs against the byte bound.
inline std::size_t EventCost(const Event& event) {
    return sizeof(Event) + event.reader.size() + event.type.size() + event.json.size();
}

class EventQueue : public spool::BoundedQueue<Event, EventCost> {
  public:
    using BoundedQueue::BoundedQueue;
    static std::size_t Cost(const Event& event) { return EventCost(event); }
};

}  // namespace velmora::gateway::mqtt
