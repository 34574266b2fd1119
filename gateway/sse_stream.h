// One client of the event stream: reads the ring from its own position and turns events
// into Server-Sent Events text. "seen" events are folded into one "summary" event per
// interval the client chose (or passed one by one with summary 0); a client that fell out
// of the ring is told how many events it lost with a "dropped" event.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "gateway/event_ring.h"

namespace velmora::gateway {

struct StreamOptions {
    int summary_ms = 1000;        // 0: every "seen" event as it comes
    std::set<std::string> types;  // empty: every type
    std::string reader;           // "": every reader
    std::uint64_t after = 0;      // the last event id the client has
};

class SseStream {
  public:
    SseStream(const EventRing& ring, StreamOptions options);

    // The next text to send: waits up to `wait` for something to say. Empty when nothing
    // came (the caller sends a keep-alive comment then). `dropped` grows by the events lost.
    std::string Next(std::chrono::milliseconds wait, std::uint64_t& dropped);

  private:
    bool Wanted(const StoredEvent& event) const;
    void Take(const StoredEvent& event, std::string& out);
    std::string Summary();

    const EventRing& ring_;
    StreamOptions options_;
    std::uint64_t cursor_;
    std::chrono::steady_clock::time_point next_summary_;

    struct Seen {
        std::uint64_t count = 0;
        int rssi = 0;
        int antenna = 0;
    };
    std::map<std::pair<std::string, std::string>, Seen> seen_;  // (reader, epc)
    std::map<std::string, std::uint64_t> reads_;                // per reader
};

// "id: ...\nevent: ...\ndata: ...\n\n"
std::string SseText(std::uint64_t id, const std::string& type, const std::string& data);

}  // namespace velmora::gateway
