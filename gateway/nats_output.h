// The NATS JetStream output of `velmora serve`: the publisher of gateway/nats/ fed by the
// gateway, its counters in /metrics.
#pragma once

#include <memory>
#include <ostream>

#include "gateway/gateway.h"
#include "gateway/nats/publisher.h"

namespace velmora::gateway {

class NatsOutput {
  public:
    // Before gateway.Start: adds itself as a sink and a metrics source. Log lines go to err.
    // Throws nats::OptionError or spool::SpoolError.
    NatsOutput(const nats::NatsOptions& options, Gateway& gateway, std::ostream& err);
    // After gateway.Stop: what is left goes to the stream (or stays in the spool).
    void Stop();

  private:
    std::unique_ptr<nats::Publisher> publisher_;
};

}  // namespace velmora::gateway
