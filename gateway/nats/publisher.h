// The gateway's events to a NATS JetStream stream: an EventSink that only queues. One network
// thread connects (to any server of the cluster, reconnecting across them), creates or checks the
// stream, and publishes asynchronously with at most `window` messages unacknowledged; the
// acknowledgements arrive on the client's own thread. Every message carries a Nats-Msg-Id
// (subjects.h), so a message sent again after a lost acknowledgement, a reconnection or a restart
// with a spool is stored once: the stream's duplicate window drops the repeat.
//
// While no server takes the events they wait in the bounded memory queue and, with a spool
// directory, on disk (gateway/spool/); past a bound the oldest are dropped and counted.
// With batches, the events of one reader's inventory round go as one message (a JSON array).
// docs/fleet.md describes the subjects, payloads and what is promised.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gateway/event.h"
#include "gateway/nats/options.h"
#include "gateway/nats/stats.h"

namespace velmora::gateway::nats {

class Publisher : public EventSink {
  public:
    using Log = std::function<void(const std::string& line)>;

    // Opens the spool (throws spool::SpoolError) and starts connecting.
    Publisher(Settings settings, Log log);
    ~Publisher() override;  // Stop()
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    void Publish(const Event& event) override;  // queues it and returns
    void RoundDone(const std::string& reader) override;

    // Sends what is held, waits up to drain_ms for the stream's acknowledgements, writes the
    // spool down and closes. What is left without a spool is lost, and said with its count.
    void Stop(int drain_ms = 5000);

    Stats Snapshot() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::gateway::nats
