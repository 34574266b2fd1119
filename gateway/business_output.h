// The business events of `velmora serve`: the engine of gateway/business/ fed with the
// gateway's reads, its events emitted back into the gateway (so the event stream, MQTT and
// every sink carry them, each in its reader's sequence), the EPCIS capture output and the
// webhooks fed with them, the board as the gateway's "business" panel, and the counters in
// /metrics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "gateway/business/delivery.h"
#include "gateway/business/engine.h"
#include "gateway/business/options.h"
#include "gateway/gateway.h"

namespace velmora::gateway {

class BusinessOutput : public EventSink {
  public:
    // Before gateway.Start, with options CheckOptions has checked: adds itself as a sink, a
    // metrics source and the panel. Log lines go to err. Throws spool::SpoolError,
    // std::invalid_argument (a secret file that cannot be read).
    BusinessOutput(const business::Options& options, Gateway& gateway, std::ostream& err);
    ~BusinessOutput() override;
    // After gateway.Stop: the engine ends, the outputs send what is left (or spool it).
    void Stop();

    void Publish(const Event& event) override;

  private:
    struct Output {
        std::unique_ptr<business::Delivery> delivery;
        std::vector<std::string> types;
    };
    struct PendingRead {
        std::string reader;
        std::int64_t time_ms = 0;
        std::string json;
    };

    void Run();
    void Handle(const business::BusinessEvent& event);
    nlohmann::ordered_json Board() const;
    std::string MetricsText() const;
    void Log(const std::string& line);

    business::Options options_;
    Gateway& gateway_;
    std::ostream& err_;
    std::mutex log_mutex_;
    std::vector<Output> outputs_;

    mutable std::mutex engine_mutex_;  // the engine: the worker, and the board's reads
    business::Engine engine_;

    std::mutex reads_mutex_;
    std::condition_variable reads_wake_;
    std::deque<PendingRead> reads_;
    bool stopping_ = false;
    std::thread worker_;

    std::atomic<std::uint64_t> reads_dropped_{0};
    std::map<std::string, std::atomic<std::uint64_t>> counts_;  // business events by type
    bool stopped_ = false;
};

}  // namespace velmora::gateway
