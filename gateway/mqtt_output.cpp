#include "gateway/mqtt_output.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "gateway/json_views.h"
#include "gateway/mqtt/stats.h"

namespace velmora::gateway {

MqttOutput::MqttOutput(const mqtt::PublisherOptions& options, Gateway& gateway, HttpServer& api,
                       const std::string& token, std::ostream& err)
    : operations_(api, token) {
    mqtt::GatewayHooks hooks;
    hooks.commands = &operations_;
    // The retained state of a reader: its state event with the reader's details (URI,
    // information, settings, counters) as GET /api/v1/readers/<name> shows them.
    hooks.reader_state = [&gateway](const Event& event) {
        nlohmann::ordered_json state = nlohmann::ordered_json::parse(event.json);
        state["details"] = ReaderJson(gateway.Reader(event.reader));
        return state.dump();
    };
    auto log = [&err](const std::string& line) {
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        err << "velmora serve: " << line << std::endl;
    };
    publisher_ = std::make_unique<mqtt::Publisher>(mqtt::Resolve(options), log, hooks);
    gateway.AddSink(publisher_.get());
    gateway.AddMetrics([this] { return mqtt::PrometheusText(publisher_->Snapshot()); });
}

void MqttOutput::Stop() {
    publisher_->Stop();
}

}  // namespace velmora::gateway
