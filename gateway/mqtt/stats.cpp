#include "gateway/mqtt/stats.h"

namespace velmora::gateway::mqtt {
namespace {

void Metric(std::string& out, const char* name, const char* type, const char* help,
            const std::string& samples) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" +
           samples;
}

std::string Sample(const char* name, std::uint64_t value, const char* labels = "") {
    return std::string(name) + labels + " " + std::to_string(value) + "\n";
}

}  // namespace

std::string PrometheusText(const Stats& s) {
    std::string out;
    Metric(out, "velmora_mqtt_connected", "gauge", "1 while connected to the MQTT broker.",
           Sample("velmora_mqtt_connected", s.connected ? 1 : 0));
    Metric(out, "velmora_mqtt_connects_total", "counter", "Connections made to the broker.",
           Sample("velmora_mqtt_connects_total", s.connects));
    Metric(out, "velmora_mqtt_connection_failures_total", "counter",
           "Failed connection attempts and lost connections.",
           Sample("velmora_mqtt_connection_failures_total", s.failures));
    Metric(out, "velmora_mqtt_events_published_total", "counter",
           "Events handed to the broker connection.",
           Sample("velmora_mqtt_events_published_total", s.published));
    Metric(out, "velmora_mqtt_events_acknowledged_total", "counter",
           "Events the broker acknowledged (QoS 1).",
           Sample("velmora_mqtt_events_acknowledged_total", s.acknowledged));
    Metric(out, "velmora_mqtt_events_dropped_total", "counter",
           "Events dropped: the oldest past the queue's or the spool's bound, refused, or left "
           "undelivered at stop.",
           Sample("velmora_mqtt_events_dropped_total", s.dropped_queue, "{where=\"queue\"}") +
               Sample("velmora_mqtt_events_dropped_total", s.dropped_spool, "{where=\"spool\"}") +
               Sample("velmora_mqtt_events_dropped_total", s.dropped_failed, "{where=\"failed\"}") +
               Sample("velmora_mqtt_events_dropped_total", s.dropped_stop, "{where=\"stop\"}"));
    Metric(out, "velmora_mqtt_events_filtered_total", "counter",
           "Events left out by the choice of types and tags, or folded into summaries.",
           Sample("velmora_mqtt_events_filtered_total", s.filtered));
    Metric(out, "velmora_mqtt_queued_events", "gauge", "Events waiting in memory.",
           Sample("velmora_mqtt_queued_events", s.queued));
    Metric(out, "velmora_mqtt_queued_bytes", "gauge", "Bytes of the events waiting in memory.",
           Sample("velmora_mqtt_queued_bytes", s.queued_bytes));
    Metric(out, "velmora_mqtt_spooled_events", "gauge",
           "Events in the spool the broker has not acknowledged.",
           Sample("velmora_mqtt_spooled_events", s.spooled));
    Metric(out, "velmora_mqtt_spool_bytes", "gauge", "Bytes of the spool's files.",
           Sample("velmora_mqtt_spool_bytes", s.spool_bytes));
    Metric(out, "velmora_mqtt_commands_total", "counter", "Command requests answered.",
           Sample("velmora_mqtt_commands_total", s.commands));
    return out;
}

}  // namespace velmora::gateway::mqtt
