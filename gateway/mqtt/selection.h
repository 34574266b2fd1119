// What of the gateway's events goes to the broker, and in which shape: the chosen event types,
// an include and an exclude list of EPCs (or identities), a summary mode (one message per tag
// per interval instead of every read) and batches (a reader's events of one inventory round as
// one array on <reader>/batch). docs/mqtt.md, "Choosing what goes out".
//
// The shaper runs on the gateway's threads under the publisher's intake lock: it only sorts and
// appends, and hands back whole messages (as Events: a batch has type "batch", a summary type
// "summary") for the queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/event.h"

namespace velmora::gateway::mqtt {

struct Selection {
    std::vector<std::string> types;    // of appeared seen gone state summary business; empty: all
    std::vector<std::string> include;  // EPC or identity patterns (hex, a trailing * a prefix)
    std::vector<std::string> exclude;
    int summary_ms = 0;  // > 0: summaries instead of appeared and seen
    bool batch = false;
    std::size_t batch_events = 1000;

    bool Plain() const {  // every event as it is
        return types.empty() && include.empty() && exclude.empty() && summary_ms == 0 && !batch;
    }
};

// Checks the lists; the message names the option.
void CheckSelection(const Selection& selection);

// A string field of the gateway's own event JSON ("epc": "E200..."), or empty.
std::string_view JsonText(std::string_view json, std::string_view field);

class EventShaper {
  public:
    explicit EventShaper(Selection selection);

    void Take(const Event& event, std::vector<Event>& out);
    void RoundDone(const std::string& reader, std::vector<Event>& out);
    // Summaries whose interval ended, batches waiting longer than a second (a round that does
    // not end); everything with all.
    void Tick(std::int64_t now_ms, bool all, std::vector<Event>& out);

    std::uint64_t Filtered() const { return filtered_; }  // left out by the choice

  private:
    struct Batch {
        std::string body;
        std::uint64_t first = 0;
        std::size_t count = 0;
        std::int64_t started_ms = 0;
        std::int64_t time_ms = 0;
        std::uint64_t id = 0;
    };
    struct Summary {
        std::uint64_t reads = 0;
        std::int64_t first_ms = 0;
        std::int64_t last_ms = 0;
        long rssi_max = -1000;
        long antenna = 0;
        std::uint64_t last_sequence = 0;
        std::uint64_t last_id = 0;
    };
    bool Wanted(const std::string& kind) const;
    bool Passes(const std::string& json) const;
    void Emit(Event event, std::vector<Event>& out);
    void FlushBatch(const std::string& reader, Batch& batch, std::vector<Event>& out);
    void FlushSummaries(std::vector<Event>& out);

    Selection selection_;
    std::map<std::string, Batch> batches_;
    std::map<std::pair<std::string, std::string>, Summary> summaries_;  // (reader, epc)
    std::int64_t interval_start_ms_ = 0;
    std::uint64_t filtered_ = 0;
};

}  // namespace velmora::gateway::mqtt
