/*
 * Turns gateway events into the messages that go out: passed on as they are, folded into per-tag
 * summaries, gathered into per-reader JSON arrays, or left out. Take makes that choice for each
 * event and appends whatever is ready to the caller's vector. What it holds back comes out later
 * through RoundDone, Tick, a state event or a full batch; summaries leave only through Tick, so it
 * has to be called regularly. The EventShaper constructor does not validate, so CheckSelection
 * belongs before it.
 */
#include "gateway/mqtt/selection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "gateway/mqtt/option_error.h"

namespace velmora::gateway::mqtt {
namespace {

const std::set<std::string> kTypes = {"appeared", "seen",    "gone",    "state",
                                      "settings", "summary", "business"};
constexpr std::int64_t kBatchAgeMs = 1000;

std::string Upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// A trailing * compares only the characters before it: "E280*" checks the first four of the value.
// A value shorter than the prefix, such as "E2", does not match. Case matters here, so both sides
// must already be in upper case.
bool Matches(const std::string& pattern, const std::string& value) {
    if (!pattern.empty() && pattern.back() == '*') {
        return value.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    }
    return value == pattern;
}

// Finds the key by plain text search, so the JSON must have no space after the colon. The 24
// characters are copied because strtol needs a terminated string, which a view does not promise.
// "rssi":-57 gives -57; a missing field or a quoted value gives the fallback.
long JsonNumber(std::string_view json, std::string_view field, long otherwise) {
    const std::string key = "\"" + std::string(field) + "\":";
    const auto at = json.find(key);
    if (at == std::string_view::npos) return otherwise;
    const std::string rest(json.substr(at + key.size(), 24));
    char* end = nullptr;
    const long value = std::strtol(rest.c_str(), &end, 10);
    return end == rest.c_str() ? otherwise : value;
}

bool TagEvent(const std::string& type) {
    return type == "appeared" || type == "seen" || type == "gone";
}

}  // namespace

// Searches for the key, colon and opening quote as one piece, so a numeric field or a space after
// the colon yields empty. The result points into json and is valid only as long as that text.
std::string_view JsonText(std::string_view json, std::string_view field) {
    const std::string key = "\"" + std::string(field) + "\":\"";
    const auto at = json.find(key);
    if (at == std::string_view::npos) return {};
    const auto start = at + key.size();
    const auto end = json.find('"', start);
    if (end == std::string_view::npos) return {};
    return json.substr(start, end - start);
}

void CheckSelection(const Selection& selection) {
    for (const auto& type : selection.types) {
        if (kTypes.count(type) == 0) {
            throw OptionError(
                "--mqtt-events '" + type +
                "': choose of appeared, seen, gone, state, settings, summary, business");
        }
    }
    for (const auto* list : {&selection.include, &selection.exclude}) {
        for (const auto& pattern : *list) {
            const std::string body = !pattern.empty() && pattern.back() == '*'
                                         ? pattern.substr(0, pattern.size() - 1)
                                         : pattern;
            // The body is the pattern without its trailing *, so a lone * is refused as empty, and
            // a * anywhere else fails the character check.
            if (body.empty() || body.size() > 128 ||
                !std::all_of(body.begin(), body.end(), [](unsigned char c) {
                    return std::isalnum(c) || c == '-' || c == ':' || c == '.';
                })) {
                throw OptionError(
                    std::string(list == &selection.include ? "--mqtt-include" : "--mqtt-exclude") +
                    " '" + pattern +
                    "': give an EPC or identity, a trailing * for a prefix "
                    "(E2801160*)");
            }
        }
    }
    if (selection.summary_ms < 0 || selection.summary_ms > 3600 * 1000) {
        throw OptionError("--mqtt-summary-ms must be 0 (off) to 3600000");
    }
    // Without an interval Take never builds a summary, so choosing that type alone would send
    // nothing. An empty type list means all types and is accepted with summaries off.
    if (selection.summary_ms == 0 && !selection.types.empty() &&
        std::find(selection.types.begin(), selection.types.end(), "summary") !=
            selection.types.end()) {
        throw OptionError("--mqtt-events summary needs --mqtt-summary-ms (the interval)");
    }
    if (selection.batch_events < 1 || selection.batch_events > 100000) {
        throw OptionError("--mqtt-batch-events must be 1 to 100000");
    }
}

EventShaper::EventShaper(Selection selection) : selection_(std::move(selection)) {
    // Upper case is applied once here and to the event's values in Passes, which makes matching
    // independent of case.
    for (auto* list : {&selection_.include, &selection_.exclude}) {
        for (auto& pattern : *list)
            pattern = Upper(pattern);
    }
}

bool EventShaper::Wanted(const std::string& kind) const {
    if (selection_.types.empty()) return true;
    return std::find(selection_.types.begin(), selection_.types.end(), kind) !=
           selection_.types.end();
}

bool EventShaper::Passes(const std::string& json) const {
    if (selection_.include.empty() && selection_.exclude.empty()) return true;
    std::vector<std::string> names;
    for (const char* field : {"epc", "identity"}) {
        const auto value = JsonText(json, field);
        if (!value.empty()) names.push_back(Upper(value));
    }
    if (names.empty()) return true;  // not about a tag
    const auto any = [&](const std::vector<std::string>& patterns) {
        for (const auto& pattern : patterns) {
            for (const auto& name : names) {
                if (Matches(pattern, name)) return true;
            }
        }
        return false;
    };
    // Exclude wins: with include E280* and exclude E28011*, a tag E2801160 is held back although
    // it is included. An empty include list admits every tag.
    if (!selection_.include.empty() && !any(selection_.include)) return false;
    return !any(selection_.exclude);
}

void EventShaper::Take(const Event& event, std::vector<Event>& out) {
    const bool tag = TagEvent(event.type);
    // Any type outside the tag events, state and settings counts as business, so names such as
    // zone_... are chosen together.
    const std::string kind = tag || event.type == "state" || event.type == "settings"
                                 ? event.type
                                 : std::string("business");
    // In summary mode appeared and seen never go out singly, and the type that must be chosen is
    // "summary", not their own. A gone event is not folded and takes the normal path below.
    if (selection_.summary_ms > 0 && (event.type == "appeared" || event.type == "seen")) {
        if (!Passes(event.json) || !Wanted("summary")) {
            ++filtered_;
            return;
        }
        const std::string epc(JsonText(event.json, "epc"));
        Summary& summary = summaries_[{event.reader, epc}];
        if (summary.reads == 0) summary.first_ms = event.time_ms;
        ++summary.reads;
        summary.last_ms = event.time_ms;
        // A read without rssi yields -1000, which cannot raise the maximum; a read without antenna
        // keeps the previous one.
        summary.rssi_max = std::max(summary.rssi_max, JsonNumber(event.json, "rssi", -1000));
        summary.antenna = JsonNumber(event.json, "antenna", summary.antenna);
        summary.last_sequence = event.sequence;
        summary.last_id = event.id;
        ++filtered_;  // folded into its summary
        return;
    }
    if (!Wanted(kind) || (tag && !Passes(event.json))) {
        ++filtered_;
        return;
    }
    if (!selection_.batch || event.type == "state") {
        // A state change ends the reader's batch and goes alone (it also feeds the retained
        // state topic).
        if (selection_.batch) {
            const auto found = batches_.find(event.reader);
            if (found != batches_.end()) FlushBatch(event.reader, found->second, out);
        }
        out.push_back(event);
        return;
    }
    Batch& batch = batches_[event.reader];
    // The first event gives the batch its id, sequence and start time, while time_ms follows the
    // latest. Events with sequences 7 and 8 become one array message with sequence 7 and the time
    // of event 8.
    if (batch.count == 0) {
        batch.first = event.sequence;
        batch.body = "[";
        batch.started_ms = event.time_ms;
        batch.id = event.id;
    } else {
        batch.body += ',';
    }
    batch.body += event.json;
    batch.time_ms = event.time_ms;
    ++batch.count;
    if (batch.count >= selection_.batch_events) FlushBatch(event.reader, batch, out);
}

void EventShaper::FlushBatch(const std::string& reader, Batch& batch, std::vector<Event>& out) {
    if (batch.count == 0) return;
    Event event;
    event.id = batch.id;
    event.reader = reader;
    event.sequence = batch.first;
    event.type = "batch";
    event.time_ms = batch.time_ms;
    event.json = std::move(batch.body);
    event.json += ']';
    // Resetting the count to 0 lets the next event open a new array; the map entry itself stays.
    batch = Batch{};
    out.push_back(std::move(event));
}

void EventShaper::RoundDone(const std::string& reader, std::vector<Event>& out) {
    if (!selection_.batch) return;
    const auto found = batches_.find(reader);
    if (found != batches_.end()) FlushBatch(reader, found->second, out);
}

void EventShaper::FlushSummaries(std::vector<Event>& out) {
    for (auto& [key, summary] : summaries_) {
        if (summary.reads == 0) continue;
        nlohmann::ordered_json json{{"type", "summary"},
                                    {"reader", key.first},
                                    {"epc", key.second},
                                    {"reads", summary.reads},
                                    {"first_ms", summary.first_ms},
                                    {"last_ms", summary.last_ms},
                                    {"interval_ms", selection_.summary_ms},
                                    {"sequence", summary.last_sequence}};
        // -1000 and 0 are the starting values, so these fields are omitted when no read supplied
        // them.
        if (summary.rssi_max > -1000) json["rssi_max"] = summary.rssi_max;
        if (summary.antenna > 0) json["antenna"] = summary.antenna;
        Event event;
        event.id = summary.last_id;
        event.reader = key.first;
        event.sequence = summary.last_sequence;
        event.type = "summary";
        event.time_ms = summary.last_ms;
        event.json = json.dump();
        out.push_back(std::move(event));
    }
    summaries_.clear();
}

void EventShaper::Tick(std::int64_t now_ms, bool all, std::vector<Event>& out) {
    if (selection_.summary_ms > 0) {
        // Zero means not started: the first Tick only sets the start unless all is set. With
        // summary_ms 5000 and a first call at 100000, summaries leave at the first call from
        // 105000 on, and the next interval counts from that call.
        if (interval_start_ms_ == 0) interval_start_ms_ = now_ms;
        if (all || now_ms - interval_start_ms_ >= selection_.summary_ms) {
            FlushSummaries(out);
            interval_start_ms_ = now_ms;
        }
    }
    for (auto& [reader, batch] : batches_) {
        // started_ms comes from the event, so now_ms must be on the same clock as the event times.
        // FlushBatch erases nothing from the map, which keeps this loop's iterators valid.
        if (batch.count > 0 && (all || now_ms - batch.started_ms >= kBatchAgeMs)) {
            FlushBatch(reader, batch, out);
        }
    }
}

}  // namespace velmora::gateway::mqtt
