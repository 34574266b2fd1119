// The last N gateway events, for the event stream: each client reads from its own position,
// so a slow client never holds up the readers (it loses what falls out of the ring, and is
// told how much), and a client that reconnects with Last-Event-ID gets what it missed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/event.h"

namespace velmora::gateway {

// An event as the ring keeps it: with the read that a summary of "seen" events counts.
struct StoredEvent {
    Event event;
    std::string epc;  // tag events
    int rssi = 0;
    int antenna = 0;
};

class EventRing final : public EventSink {
  public:
    // `first_id`: the id this run's first event will have (ids go on from the last run's, so
    // that a client's Last-Event-ID never points ahead of a restarted gateway's).
    explicit EventRing(std::size_t capacity, std::uint64_t first_id = 1);

    // Ids must arrive strictly increasing by one (the gateway numbers them so).
    void Publish(const Event& event) override;
    void Add(StoredEvent event);

    struct Batch {
        std::vector<std::shared_ptr<const StoredEvent>> events;  // ids after `after`, in order
        std::uint64_t missed = 0;  // events after `after` that are no longer in the ring
    };
    // Up to `max` events with an id greater than `after`.
    Batch After(std::uint64_t after, std::size_t max) const;
    // Waits until an event with an id greater than `after` is there, the ring is closed, or
    // the timeout passes; true when there is one.
    bool WaitAfter(std::uint64_t after, std::chrono::milliseconds timeout) const;
    std::uint64_t LastId() const;
    // The id of this run's first event (the ids before it are of earlier runs).
    std::uint64_t FirstId() const { return first_id_; }
    // Wakes every waiter for good (the gateway is stopping).
    void Close();
    bool closed() const;

    // `listener` is called after each event is added and on Close, on the thread that adds
    // it: it must be quick and must not call the ring. Returns what Unlisten takes; once
    // Unlisten has returned, the listener is not called again.
    std::uint64_t Listen(std::function<void()> listener);
    void Unlisten(std::uint64_t listening);

  private:
    std::size_t capacity_;
    std::uint64_t first_id_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::deque<std::shared_ptr<const StoredEvent>> events_;
    std::uint64_t last_id_;
    bool closed_ = false;

    void Notify();
    std::mutex listeners_mutex_;  // held while they are called
    std::map<std::uint64_t, std::function<void()>> listeners_;
    std::uint64_t next_listening_ = 1;
};

}  // namespace velmora::gateway
