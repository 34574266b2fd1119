/*
 * Creates the history writer, registers it with the gateway as a sink and a metrics source, and
 * passes Stop on to it.
 */
#include "gateway/history_output.h"

#include <mutex>

#include "gateway/history/stats.h"

namespace velmora::gateway {

HistoryOutput::HistoryOutput(const history::Settings& settings, Gateway& gateway,
                             std::ostream& err) {
    auto log = [&err](const std::string& line) {
        // Static, so shared by all copies of log: lines from different threads stay whole.
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        err << "velmora serve: " << line << std::endl;
    };
    writer_ = std::make_unique<history::Writer>(settings, log);
    gateway.AddSink(writer_.get());
    gateway.AddMetrics([this] { return history::PrometheusText(writer_->Snapshot()); });
}

void HistoryOutput::Stop(int timeout_ms) {
    writer_->Stop(timeout_ms);
}

}  // namespace velmora::gateway
