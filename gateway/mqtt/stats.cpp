/*
 * Renders one Stats snapshot as metrics text by appending one family after another to a single
 * string. The snapshot is only read, so nothing is reset between calls and counters keep their
 * running totals. Values that can fall again, such as the connection flag and the queue sizes, are
 * gauges; the rest are counters.
 */
#include "gateway/mqtt/stats.h"

#include "gateway/prometheus/text.h"

namespace velmora::gateway::mqtt {
using prometheus::AppendFamily;
using prometheus::Sample;

std::string PrometheusText(const Stats& s) {
    std::string out;
    AppendFamily(out, "velmora_mqtt_connected", "gauge", "1 while connected to the MQTT broker.",
                 Sample("velmora_mqtt_connected", s.connected ? 1 : 0));
    AppendFamily(out, "velmora_mqtt_connects_total", "counter", "Connections made to the broker.",
                 Sample("velmora_mqtt_connects_total", s.connects));
    // Failed attempts and lost connections share this figure, so it can exceed the number of
    // connections made.
    AppendFamily(out, "velmora_mqtt_connection_failures_total", "counter",
                 "Failed connection attempts and lost connections.",
                 Sample("velmora_mqtt_connection_failures_total", s.failures));
    AppendFamily(out, "velmora_mqtt_events_published_total", "counter",
                 "Events handed to the broker connection.",
                 Sample("velmora_mqtt_events_published_total", s.published));
    AppendFamily(out, "velmora_mqtt_events_acknowledged_total", "counter",
                 "Events the broker acknowledged (QoS 1).",
                 Sample("velmora_mqtt_events_acknowledged_total", s.acknowledged));
    // One family carries four samples that differ only in the where label, so a sum over the label
    // gives the total loss: queue 3, spool 0, failed 1 and stop 0 make 4.
    AppendFamily(
        out, "velmora_mqtt_events_dropped_total", "counter",
        "Events dropped: the oldest past the queue's or the spool's bound, refused, or left "
        "undelivered at stop.",
        Sample("velmora_mqtt_events_dropped_total", s.dropped_queue, "{where=\"queue\"}") +
            Sample("velmora_mqtt_events_dropped_total", s.dropped_spool, "{where=\"spool\"}") +
            Sample("velmora_mqtt_events_dropped_total", s.dropped_failed, "{where=\"failed\"}") +
            Sample("velmora_mqtt_events_dropped_total", s.dropped_stop, "{where=\"stop\"}"));
    // Kept apart from the dropped events because these were held back by choice; in summary mode
    // every folded read counts here although its summary goes out.
    AppendFamily(out, "velmora_mqtt_events_filtered_total", "counter",
                 "Events left out by the choice of types and tags, or folded into summaries.",
                 Sample("velmora_mqtt_events_filtered_total", s.filtered));
    AppendFamily(out, "velmora_mqtt_queued_events", "gauge", "Events waiting in memory.",
                 Sample("velmora_mqtt_queued_events", s.queued));
    AppendFamily(out, "velmora_mqtt_queued_bytes", "gauge",
                 "Bytes of the events waiting in memory.",
                 Sample("velmora_mqtt_queued_bytes", s.queued_bytes));
    AppendFamily(out, "velmora_mqtt_spooled_events", "gauge",
                 "Events in the spool the broker has not acknowledged.",
                 Sample("velmora_mqtt_spooled_events", s.spooled));
    AppendFamily(out, "velmora_mqtt_spool_bytes", "gauge", "Bytes of the spool's files.",
                 Sample("velmora_mqtt_spool_bytes", s.spool_bytes));
    AppendFamily(out, "velmora_mqtt_commands_total", "counter", "Command requests answered.",
                 Sample("velmora_mqtt_commands_total", s.commands));
    return out;
}

}  // namespace velmora::gateway::mqtt
