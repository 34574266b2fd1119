/*
 * Renders a Stats snapshot as Prometheus text, appending one metric family after another to a
 * single string. Families with one sample go through Metric; the dropped events, split by a label,
 * are written by hand. Nothing is kept between calls, so the totals are only as continuous as the
 * snapshot passed in.
 */
#include "gateway/nats/stats.h"

#include "gateway/prometheus/text.h"

namespace velmora::gateway::nats {
namespace {

// Builds the one sample and hands it over with its family's name, type and help, so a second call
// with the same name would repeat the family.
void Metric(std::string& out, const char* name, const char* type, const char* help,
            std::uint64_t value, const char* labels = "") {
    prometheus::AppendFamily(out, name, type, help, prometheus::Sample(name, value, labels));
}

}  // namespace

std::string PrometheusText(const Stats& s) {
    std::string out;
    Metric(out, "velmora_nats_connected", "gauge", "1 while connected to a NATS server.",
           s.connected ? 1 : 0);
    Metric(out, "velmora_nats_stream_ready", "gauge",
           "1 once the JetStream stream is created or checked.", s.stream_ready ? 1 : 0);
    Metric(out, "velmora_nats_connects_total", "counter", "Connections made, reconnections too.",
           s.connects);
    Metric(out, "velmora_nats_disconnects_total", "counter", "Connections lost.", s.disconnects);
    Metric(out, "velmora_nats_connection_failures_total", "counter", "Failed connection attempts.",
           s.failures);
    Metric(out, "velmora_nats_messages_published_total", "counter",
           "Messages handed to the connection, resends included.", s.published);
    Metric(out, "velmora_nats_messages_acknowledged_total", "counter",
           "Messages the stream acknowledged.", s.acknowledged);
    // Counts events where the acknowledged total counts messages: by these definitions, one
    // acknowledged batch of 20 events adds 1 there and 20 here.
    Metric(out, "velmora_nats_events_stored_total", "counter",
           "Events in the messages the stream acknowledged.", s.events_stored);
    Metric(out, "velmora_nats_duplicates_total", "counter",
           "Messages the stream acknowledged as repeats it already held.", s.duplicates);
    Metric(out, "velmora_nats_messages_resent_total", "counter",
           "Messages sent again after an error or a missing acknowledgement.", s.resent);
    // Four samples share this name, and the format allows one HELP and one TYPE line per name, so
    // the header is written once and the samples follow it directly. Each line must end in a
    // newline, or the next sample would run into it.
    out +=
        "# HELP velmora_nats_events_dropped_total Events dropped: the oldest past the queue's "
        "or the spool's bound, or refused for good.\n# TYPE velmora_nats_events_dropped_total "
        "counter\n";
    out += "velmora_nats_events_dropped_total{where=\"queue\"} " + std::to_string(s.dropped_queue) +
           "\n";
    out += "velmora_nats_events_dropped_total{where=\"spool\"} " + std::to_string(s.dropped_spool) +
           "\n";
    out += "velmora_nats_events_dropped_total{where=\"refused\"} " +
           std::to_string(s.dropped_refused) + "\n";
    // The where label keeps the causes apart while a query can still add them up: 3 from queue and
    // 2 from stop sum to 5 dropped events.
    out += "velmora_nats_events_dropped_total{where=\"stop\"} " + std::to_string(s.dropped_stop) +
           "\n";
    // The last three are gauges because they report a current level that falls again as messages
    // move on, unlike the counters above.
    Metric(out, "velmora_nats_queued_messages", "gauge", "Messages waiting in memory.", s.queued);
    Metric(out, "velmora_nats_spooled_messages", "gauge",
           "Messages in the spool the stream has not acknowledged.", s.spooled);
    Metric(out, "velmora_nats_inflight_messages", "gauge",
           "Messages published and not acknowledged yet.", s.inflight);
    return out;
}

}  // namespace velmora::gateway::nats
