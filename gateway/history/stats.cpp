/*
 * Turns one Stats snapshot into the text a Prometheus scrape reads, one metric family after
 * another in a fixed order. PrometheusText keeps nothing between calls, so the running totals have
 * to live with whoever fills the Stats. The first three families are gauges, which may fall again;
 * the rest are counters, which Prometheus takes to fall only when the process restarts.
 */
#include "gateway/history/stats.h"

#include "gateway/prometheus/text.h"

namespace velmora::gateway::history {
using prometheus::AppendFamily;
using prometheus::Sample;

std::string PrometheusText(const Stats& s) {
    std::string out;
    AppendFamily(out, "velmora_history_database_up", "gauge",
                 "1 while the history database takes writes.",
                 Sample("velmora_history_database_up", s.database_up ? 1 : 0));
    AppendFamily(out, "velmora_history_queued_events", "gauge",
                 "Events waiting in memory for the history database.",
                 Sample("velmora_history_queued_events", s.queued));
    AppendFamily(out, "velmora_history_open_visits", "gauge", "Visits of tags present now.",
                 Sample("velmora_history_open_visits", s.open_visits));
    // The samples are joined into one string because the text format allows a metric name a single
    // HELP and TYPE; a family per table would repeat them. A further table needs its own Sample
    // here, with its own label value.
    AppendFamily(
        out, "velmora_history_rows_written_total", "counter",
        "Rows written to the history, by table (a visit is written again as it grows).",
        Sample("velmora_history_rows_written_total", s.visits_written, "{table=\"visits\"}") +
            Sample("velmora_history_rows_written_total", s.reads_written, "{table=\"reads\"}") +
            Sample("velmora_history_rows_written_total", s.events_written,
                   "{table=\"reader_events\"}") +
            Sample("velmora_history_rows_written_total", s.business_written,
                   "{table=\"business_events\"}"));
    AppendFamily(out, "velmora_history_batches_total", "counter", "Transactions written.",
                 Sample("velmora_history_batches_total", s.batches));
    // Tag events and reader events are counted together in dropped_events, so the label "events"
    // covers both.
    AppendFamily(
        out, "velmora_history_dropped_total", "counter",
        "Events the history lost because its queue was full.",
        Sample("velmora_history_dropped_total", s.dropped_reads, "{what=\"reads\"}") +
            Sample("velmora_history_dropped_total", s.dropped_events, "{what=\"events\"}") +
            Sample("velmora_history_dropped_total", s.dropped_business,
                   "{what=\"business_events\"}"));
    // The label "failed" carries failures_other: the failures counted as neither unavailable nor
    // full.
    AppendFamily(
        out, "velmora_history_write_failures_total", "counter",
        "Failed writes (each is retried), by reason.",
        Sample("velmora_history_write_failures_total", s.failures_unavailable,
               "{reason=\"unavailable\"}") +
            Sample("velmora_history_write_failures_total", s.failures_full, "{reason=\"full\"}") +
            Sample("velmora_history_write_failures_total", s.failures_other,
                   "{reason=\"failed\"}"));
    AppendFamily(out, "velmora_history_retention_removed_total", "counter",
                 "Rows removed by the retention.",
                 Sample("velmora_history_retention_removed_total", s.retention_removed));
    return out;
}

}  // namespace velmora::gateway::history
