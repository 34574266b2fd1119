/*
 * Turns the events of a shared ring into Server-Sent Events text for one client. Next loops:
 * TakeBatch fetches events after cursor_ and hands them to Take, which writes each out, folds it
 * into seen_ and reads_, or skips it; SummaryIfDue then empties those two maps into one summary.
 * The loop ends once there is text, the ring is closed or the wait is over. cursor_ is both the
 * position in the ring and the id put on summary and dropped events, so it must move before such a
 * text is built.
 */
#include "gateway/sse_stream.h"

#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "gateway/hex.h"

namespace velmora::gateway {

namespace {
constexpr std::size_t kBatch = 512;
constexpr std::size_t kSummaryTags = 2000;  // at most this many tags in one summary
}  // namespace

// An id of 0 is left out, which leaves the client's last event id as it was. The data must be a
// single line, since a raw newline would end the data field; dump() without an indent gives one.
std::string SseText(std::uint64_t id, const std::string& type, const std::string& data) {
    std::string text;
    text.reserve(data.size() + type.size() + 40);
    if (id != 0) text += "id: " + std::to_string(id) + "\n";
    text += "event: " + type + "\ndata: " + data + "\n\n";
    return text;
}

bool IsStreamType(const std::string& type) {
    // Keep these names in step with StreamTypeList, which is a separate literal.
    static const std::set<std::string> kTypes = {
        "appeared", "seen",         "gone",      "state",      "settings",    "summary",
        "dropped",  "zone_entered", "zone_left", "zone_moved", "door_passed", "door_returned"};
    return kTypes.count(type) != 0;
}

const char* StreamTypeList() {
    return "appeared, seen, gone, state, settings, summary, dropped, zone_entered, zone_left, "
           "zone_moved, door_passed, door_returned";
}

// The parameter is moved from first, so the later initialisers read options_, which has to stay
// declared before cursor_ and next_summary_.
SseStream::SseStream(const EventRing& ring, StreamOptions options)
    : ring_(ring),
      options_(std::move(options)),
      cursor_(options_.after),
      next_summary_(std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(options_.summary_ms)) {
    // With FirstId 1001 and LastId 1500, before_run is 1000: a client at 1000 simply goes on, one
    // at 900 is reset to 1000 and one at 1600 to 1500.
    const std::uint64_t before_run = ring_.FirstId() - 1;
    const std::uint64_t last = ring_.LastId();
    if (options_.after == 0) {
        cursor_ = before_run;  // every event of this run still in the ring
    } else if (options_.after < before_run) {
        cursor_ = before_run;  // an id of an earlier run: this run's events follow the reset
        reset_ = true;
    } else if (options_.after > last) {
        cursor_ = last;  // an id this run has not given: the next event follows the reset
        reset_ = true;
    }
}

std::string SseStream::Dropped(std::uint64_t missed, bool reset) const {
    nlohmann::ordered_json body;
    body["id"] = cursor_;
    body["type"] = "dropped";
    body["time"] = IsoTime(NowMs());
    if (reset) {
        body["reset"] = true;
    } else {
        body["missed"] = missed;
        body["reset"] = false;
    }
    return SseText(cursor_, "dropped", body.dump());
}

bool SseStream::SummariesWanted() const {
    return options_.summary_ms > 0 &&
           (options_.types.empty() || options_.types.count("summary") != 0);
}

bool SseStream::Wanted(const StoredEvent& stored) const {
    const Event& event = stored.event;
    if (!options_.reader.empty() && event.reader != options_.reader) return false;
    // While folding is on, "seen" events are filtered under the name "summary", the type they
    // reach the client as.
    const std::string& type =
        event.type == "seen" && options_.summary_ms > 0 ? "summary" : event.type;
    return options_.types.empty() || options_.types.count(type) != 0;
}

namespace {

// The pure identity URI an event's JSON carries, "" when none: the text between the quotes (a
// pure URI escapes every character that JSON would).
std::string PureUriOf(const std::string& json) {
    static constexpr std::string_view kKey = "\"pure_uri\":\"";
    // Searches the text instead of parsing it, so it needs the key written without a space before
    // the value.
    const std::size_t at = json.find(kKey);
    if (at == std::string::npos) return "";
    const std::size_t begin = at + kKey.size();
    const std::size_t end = json.find('"', begin);
    return end == std::string::npos ? "" : json.substr(begin, end - begin);
}

}  // namespace

void SseStream::Take(const StoredEvent& stored, std::string& out) {
    cursor_ = stored.event.id;
    if (!Wanted(stored)) return;
    if (stored.event.type == "seen" && options_.summary_ms > 0) {
        ++reads_[stored.event.reader];
        auto key = std::make_pair(stored.event.reader, stored.epc);
        // Once 2000 tags are held, a new one is left out while known ones go on counting; reads_
        // was raised above, so the reader's total still includes it.
        if (seen_.size() < kSummaryTags || seen_.count(key) != 0) {
            Seen& seen = seen_[std::move(key)];
            ++seen.count;
            seen.rssi = stored.rssi;
            seen.antenna = stored.antenna;
            seen.pure_uri = PureUriOf(stored.event.json);
        }
        return;
    }
    if (stored.event.type == "gone") {
        // The reads folded so far came before it: a later summary must not bring it back.
        seen_.erase(std::make_pair(stored.event.reader, stored.epc));
    }
    out += SseText(stored.event.id, stored.event.type, stored.event.json);
}

std::string SseStream::Summary() {
    nlohmann::ordered_json body;
    body["id"] = cursor_;
    body["type"] = "summary";
    body["time"] = IsoTime(NowMs());
    body["interval_ms"] = options_.summary_ms;
    body["reads"] = nlohmann::ordered_json::object();
    for (const auto& [reader, count] : reads_)
        body["reads"][reader] = count;
    body["tags"] = nlohmann::ordered_json::array();
    for (const auto& [key, seen] : seen_) {
        nlohmann::ordered_json tag = {{"reader", key.first},
                                      {"epc", key.second},
                                      {"count", seen.count},
                                      {"rssi", seen.rssi},
                                      {"antenna", seen.antenna}};
        if (!seen.pure_uri.empty()) tag["pure_uri"] = seen.pure_uri;
        body["tags"].push_back(std::move(tag));
    }
    seen_.clear();
    reads_.clear();
    return SseText(cursor_, "summary", body.dump());
}

// What the ring holds after the cursor, one batch, into `out` (a reset or a loss first);
// true when the batch was full, so that more may be waiting.
bool SseStream::TakeBatch(std::string& out, std::uint64_t& dropped, std::size_t max_bytes) {
    if (reset_) {
        reset_ = false;
        out += Dropped(0, true);
    }
    EventRing::Batch batch = ring_.After(cursor_, kBatch);
    if (batch.missed > 0) {
        dropped += batch.missed;
        // From cursor 100 with 40 missed, the cursor becomes 140 before Dropped reads it, so the
        // event carries id 140 and a client resuming from it continues after the loss.
        cursor_ += batch.missed;
        out += Dropped(batch.missed, false);
    }
    for (const auto& stored : batch.events) {
        // Checked before each event, so the text may pass max_bytes by the last one taken; the
        // rest stay after cursor_ for the next call.
        if (out.size() >= max_bytes) break;
        Take(*stored, out);
    }
    return batch.events.size() == kBatch;
}

void SseStream::SummaryIfDue(std::chrono::steady_clock::time_point now, std::string& out) {
    if (!SummariesWanted() || now < next_summary_) return;
    out += Summary();
    // Counts from now, not from the due time, so a late call brings one summary and not a burst.
    next_summary_ = now + std::chrono::milliseconds(options_.summary_ms);
}

std::string SseStream::Next(std::chrono::milliseconds wait, std::uint64_t& dropped,
                            std::size_t max_bytes) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    std::string out;
    for (;;) {
        const bool full = TakeBatch(out, dropped, max_bytes);
        const auto now = Clock::now();
        SummaryIfDue(now, out);
        if (!out.empty() || ring_.closed()) return out;
        if (full) continue;  // folded into the summary: take the rest
        if (now >= deadline) return out;
        auto until = deadline;
        if (SummariesWanted() && next_summary_ < until) until = next_summary_;
        // The cast cuts off fractions: with 0.4 ms left the wait would be 0 and the loop would
        // spin, while the added millisecond makes it 1.
        ring_.WaitAfter(cursor_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                     until - now + std::chrono::milliseconds(1)));
    }
}

}  // namespace velmora::gateway
