// The read history of `velmora serve`: the writer of gateway/history/ fed by the gateway and
// its counters in /metrics. (The API's routes query a history::QueryStore of their own.)
#pragma once

#include <memory>
#include <ostream>

#include "gateway/gateway.h"
#include "gateway/history/api.h"
#include "gateway/history/writer.h"

namespace velmora::gateway {

class HistoryOutput {
  public:
    // Before gateway.Start: opens the database (a foreign or newer one is refused with one
    // line: history::StoreError), adds itself as a sink and a metrics source. Log lines go
    // to err.
    HistoryOutput(const history::Settings& settings, Gateway& gateway, std::ostream& err);
    // After gateway.Stop: what is queued is written and the open visits end.
    void Stop(int timeout_ms = 5000);

    history::Writer& writer() { return *writer_; }

  private:
    std::unique_ptr<history::Writer> writer_;
};

}  // namespace velmora::gateway
