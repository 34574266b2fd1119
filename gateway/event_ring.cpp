/*
 * Keeps the newest events in a bounded queue under mutex_ and answers reads by position. Add puts
 * an event in, drops the oldest when full, then wakes WaitAfter's waiters and calls the listeners.
 * After turns an id into an index, which works because ids arrive without gaps.
 */
#include "gateway/event_ring.h"

#include <algorithm>

namespace velmora::gateway {

// A first id of 0 is raised to 1, since first_id_ - 1 would otherwise wrap round.
EventRing::EventRing(std::size_t capacity, std::uint64_t first_id)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      first_id_(std::max<std::uint64_t>(first_id, 1)),
      last_id_(first_id_ - 1) {}

void EventRing::Publish(const Event& event) {
    Add(StoredEvent{event, {}, 0, 0});
}

void EventRing::Add(StoredEvent event) {
    const std::uint64_t id = event.event.id;
    // Batches share this pointer, so an event dropped from the queue lives on while a client still
    // holds it.
    auto stored = std::make_shared<const StoredEvent>(std::move(event));
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(stored));
        if (events_.size() > capacity_) events_.pop_front();
        last_id_ = id;
    }
    arrived_.notify_all();
    Notify();
}

EventRing::Batch EventRing::After(std::uint64_t after, std::size_t max) const {
    Batch batch;
    const std::lock_guard lock(mutex_);
    if (events_.empty() || after >= last_id_) return batch;
    const std::uint64_t first = events_.front()->event.id;
    std::size_t index = 0;
    // With ids 5 to 8 kept, after = 2 gives missed = 2 (ids 3 and 4) and starts at 5; after = 6
    // gives index 2, which is id 7.
    if (after + 1 < first) {
        batch.missed = first - after - 1;
    } else {
        index = static_cast<std::size_t>(after + 1 - first);
    }
    const std::size_t end = std::min(events_.size(), index + max);
    batch.events.assign(events_.begin() + static_cast<std::ptrdiff_t>(index),
                        events_.begin() + static_cast<std::ptrdiff_t>(end));
    return batch;
}

bool EventRing::WaitAfter(std::uint64_t after, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [&] { return closed_ || last_id_ > after; });
    // Tested again because a timeout or Close also ends the wait; events left after Close still
    // give true.
    return last_id_ > after;
}

std::uint64_t EventRing::LastId() const {
    const std::lock_guard lock(mutex_);
    return last_id_;
}

void EventRing::Close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    arrived_.notify_all();
    Notify();
}

bool EventRing::closed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

std::uint64_t EventRing::Listen(std::function<void()> listener) {
    const std::lock_guard lock(listeners_mutex_);
    const std::uint64_t listening = next_listening_++;
    listeners_.emplace(listening, std::move(listener));
    return listening;
}

void EventRing::Unlisten(std::uint64_t listening) {
    const std::lock_guard lock(listeners_mutex_);
    listeners_.erase(listening);
}

void EventRing::Notify() {
    const std::lock_guard lock(listeners_mutex_);
    for (const auto& [listening, listener] : listeners_)
        listener();
}

}  // namespace velmora::gateway
