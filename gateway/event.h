// One gateway event, as every output of the gateway carries it: the HTTP event stream, the
// MQTT topics and the log. The gateway makes one Event for each thing that happens (a tag
// appeared, was seen, went; a reader's state changed) and hands it to every EventSink.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::gateway {

struct Event {
    std::uint64_t id = 0;        // gateway-wide, strictly increasing (the event stream's id)
    std::string reader;          // the reader's configured name
    std::uint64_t sequence = 0;  // per reader: 1, 2, 3, ... without gaps
    std::string type;            // "appeared", "seen", "gone", "state"
    std::int64_t time_ms = 0;    // when it happened (a read's time), ms since 1970 UTC
    std::string json;            // the whole event as one JSON object, all fields above included
    // Tag events: the read the event carries (Gone: the last read), as in `json`.
    std::string epc = {};  // upper-case hex
    int rssi = 0;
    int antenna = 0;
};

// Receives every event in order. Called on the thread that produced the event; a sink must
// not block (queue the event and return).
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void Publish(const Event& event) = 0;
    // The reader's inventory round ended (after that round's events): an output that sends a
    // round's events as one message sends them now. Same thread rules as Publish.
    virtual void RoundDone(const std::string& reader) { (void)reader; }
};

}  // namespace velmora::gateway
