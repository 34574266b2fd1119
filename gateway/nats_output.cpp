/*
 * Builds the publisher from the resolved options, registers it with the gateway as sink and
 * metrics source, and passes Stop on to it.
 */
#include "gateway/nats_output.h"

#include <mutex>

#include "gateway/nats/stats.h"

namespace velmora::gateway {

NatsOutput::NatsOutput(const nats::NatsOptions& options, Gateway& gateway, std::ostream& err) {
    auto log = [&err](const std::string& line) {
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        err << "velmora serve: " << line << std::endl;
    };
    publisher_ = std::make_unique<nats::Publisher>(nats::Resolve(options), log);
    gateway.AddSink(publisher_.get());
    // The callback keeps this, so the object must outlive the gateway's use of it.
    gateway.AddMetrics([this] { return nats::PrometheusText(publisher_->Snapshot()); });
}

void NatsOutput::Stop() {
    publisher_->Stop();
}

}  // namespace velmora::gateway
