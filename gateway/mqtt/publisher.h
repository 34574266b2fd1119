// The gateway's events to an MQTT broker: an EventSink that publishes every event with QoS 1 on
// <prefix>/<gateway>/<reader>/events, keeps the retained state topics, and holds events while
// the broker cannot be reached (in a bounded memory queue and, with a spool directory, on disk).
// docs/mqtt.md describes the topics, payloads and delivery guarantees.
//
// One network thread owns the broker connection: it connects, reconnects with a pause that
// doubles from reconnect_min_ms up to reconnect_max_ms, moves events from the queue (through the
// spool when there is one) to the broker in order, keeps at most kWindow unacknowledged, and
// writes one log line for each change of the connection (never one per retry).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gateway/event.h"
#include "gateway/mqtt/command_handler.h"
#include "gateway/mqtt/options.h"
#include "gateway/mqtt/stats.h"

namespace velmora::gateway::mqtt {

inline constexpr std::size_t kWindow = 1024;  // events in flight, not acknowledged yet

// What the gateway lends the publisher; both optional.
struct GatewayHooks {
    CommandHandler* commands = nullptr;  // the operations, used when settings.commands is set
    // The retained payload of <reader>/state for a reader's state event (default: the event's
    // JSON), for example with the reader's information added. Runs on the network thread.
    std::function<std::string(const Event&)> reader_state;
};

class Publisher : public EventSink {
  public:
    using Log = std::function<void(const std::string& line)>;

    // Opens the spool (throws SpoolError) and starts connecting.
    Publisher(Settings settings, Log log, GatewayHooks hooks = {});
    ~Publisher() override;  // Stop()
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Queues the event and returns at once.
    void Publish(const Event& event) override;
    void RoundDone(const std::string& reader) override;  // ends the reader's batch

    // Publishes "offline", waits up to drain_ms for the broker to acknowledge what is in flight,
    // disconnects and writes the spool down. Events still in memory without a spool are lost
    // (and logged with their count).
    void Stop(int drain_ms = 2000);

    Stats Snapshot() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::gateway::mqtt
