// One client of the event stream: reads the ring from its own position and turns events
// into Server-Sent Events text. "seen" events are folded into one "summary" event per
// interval the client chose (or passed one by one with summary 0); a client that fell out
// of the ring is told how many events it lost with a "dropped" event.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "gateway/event_ring.h"

namespace velmora::gateway {

struct StreamOptions {
    int summary_ms = 1000;        // 0: every "seen" event as it comes
    std::set<std::string> types;  // empty: every type ("dropped" comes whatever it says)
    std::string reader;           // "": every reader
    std::uint64_t after = 0;      // the last event id the client has (0: from this run's first)
};

// The types a client may ask for, and the list as a text for messages.
bool IsStreamType(const std::string& type);
const char* StreamTypeList();

class SseStream {
  public:
    SseStream(const EventRing& ring, StreamOptions options);

    // The next text to send: waits up to `wait` for something to say. Empty when nothing
    // came (the caller sends a keep-alive comment then). `dropped` grows by the events lost.
    // Stops taking events once the text has `max_bytes` (the rest comes next time).
    std::string Next(std::chrono::milliseconds wait, std::uint64_t& dropped,
                     std::size_t max_bytes = SIZE_MAX);

  private:
    bool TakeBatch(std::string& out, std::uint64_t& dropped, std::size_t max_bytes);
    void SummaryIfDue(std::chrono::steady_clock::time_point now, std::string& out);
    bool Wanted(const StoredEvent& event) const;
    bool SummariesWanted() const;
    void Take(const StoredEvent& event, std::string& out);
    std::string Summary();
    // A "dropped" event: `missed` events lost, or (reset) the client's id is not one of this
    // run's, so that what happened in between is unknown.
    std::string Dropped(std::uint64_t missed, bool reset) const;

    const EventRing& ring_;
    StreamOptions options_;
    std::uint64_t cursor_;
    bool reset_ = false;  // the client's id was not of this run: say so first
    std::chrono::steady_clock::time_point next_summary_;

    struct Seen {
        std::uint64_t count = 0;
        int rssi = 0;
        int antenna = 0;
        std::string pure_uri;  // the event's, when it carries the tag's identity
    };
    std::map<std::pair<std::string, std::string>, Seen> seen_;  // (reader, epc)
    std::map<std::string, std::uint64_t> reads_;                // per reader
};

// "id: ...\nevent: ...\ndata: ...\n\n"
std::string SseText(std::uint64_t id, const std::string& type, const std::string& data);

}  // namespace velmora::gateway
