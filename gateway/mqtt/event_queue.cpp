/*
 * Keeps bytes_ equal to the summed Cost of the queued events, so both bounds are checked without
 * walking the queue.
 */
#include "gateway/mqtt/event_queue.h"

#include <utility>

namespace velmora::gateway::mqtt {

std::uint64_t EventQueue::Push(Event event) {
    const std::size_t cost = Cost(event);
    std::uint64_t dropped = 0;
    while (!events_.empty() && (events_.size() + 1 > max_events_ || bytes_ + cost > max_bytes_)) {
        bytes_ -= Cost(events_.front());
        events_.pop_front();
        ++dropped;
    }
    if (cost > max_bytes_) return dropped + 1;  // larger than the whole queue: never fits
    bytes_ += cost;
    events_.push_back(std::move(event));
    return dropped;
}

bool EventQueue::Pop(Event& event) {
    if (events_.empty()) return false;
    // Taken off before the move below, which may empty the event's strings and so lower its Cost.
    bytes_ -= Cost(events_.front());
    event = std::move(events_.front());
    events_.pop_front();
    return true;
}

}  // namespace velmora::gateway::mqtt
