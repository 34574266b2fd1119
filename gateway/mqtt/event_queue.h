// The events waiting in memory for the broker: a FIFO bounded by count and bytes. Past a bound
// the oldest events are dropped (and counted), so the newest reads always get in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "gateway/event.h"

namespace velmora::gateway::mqtt {

class EventQueue {
  public:
    EventQueue(std::size_t max_events, std::size_t max_bytes)
        : max_events_(max_events), max_bytes_(max_bytes) {}

    // Adds the event; returns how many old events were dropped to make room for it.
    std::uint64_t Push(Event event);
    bool Pop(Event& event);

    std::size_t Count() const { return events_.size(); }
    std::size_t Bytes() const { return bytes_; }

    // What an event costs against the byte bound.
    static std::size_t Cost(const Event& event) {
        return sizeof(Event) + event.reader.size() + event.type.size() + event.json.size();
    }

  private:
    std::size_t max_events_;
    std::size_t max_bytes_;
    std::deque<Event> events_;
    std::size_t bytes_ = 0;
};

}  // namespace velmora::gateway::mqtt
