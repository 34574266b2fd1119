/*
 * Runs inventory rounds on a WatchSource until a stop or a limit, and turns the reads into events
 * for one callback. Run drives it all: TakeRound enters a round's tags in the table, CheckGone
 * finds those not seen for gone_after_ms, and Reconnect takes over when the link is lost. The
 * table, the counters and the stop flag are shared with other threads under mutex_, which is never
 * held while the callback runs. Intervals are measured on the steady clock, while events carry
 * wall time.
 */
#include "reader/watch_engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace velmora::reader {
namespace {

// Later than any due time, so it is the neutral start for the minimum in NextGoneDue.
constexpr std::int64_t kNever = INT64_MAX;

// Two tags are the same when protocol, kind of ID and ID bytes agree, so equal bytes read once as
// EPC and once as TID make two entries. A 12-byte EPC gives a 14-byte key. The length is passed
// along, so zero bytes in an ID do not cut it short.
void TagKey(const velmora_tag& tag, std::string* key) {
    key->assign(1, static_cast<char>(tag.protocol));
    key->push_back(static_cast<char>(tag.flags & VELMORA_TAG_ID_IS_TID));
    key->append(reinterpret_cast<const char*>(tag.id), tag.id_length);
}

}  // namespace

// Steady time, which a change of the system's date does not move; it is for measuring intervals,
// not for showing.
std::int64_t SystemWatchClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemWatchClock::WallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SystemWatchClock::Pause(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                             std::int64_t ms, const bool& stop) {
    // The caller holds `lock`; the wait releases it and takes it again before returning. The
    // predicate ends the wait at once when `stop` is already set, and ignores spurious wakeups.
    wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop; });
}

velmora_watch_options WatchDefaults(const velmora_watch_options* given) noexcept {
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    if (given != nullptr) {
        // Fields a caller's older, shorter structure does not have keep their defaults.
        // A size of 0 (a zeroed structure whose size was not set) takes the whole structure.
        const std::size_t size = given->size == 0 ? sizeof options : given->size;
        std::memcpy(&options, given, std::min<std::size_t>(size, sizeof options));
        // The copy brought in the caller's size, which may be shorter or longer than this
        // structure; from here on it describes the full one.
        options.size = sizeof options;
    }
    if (options.inventory.size == 0) options.inventory.size = sizeof options.inventory;
    // Zero means "use the default" in these fields, so a caller cannot ask for a zero time.
    if (options.gone_after_ms == 0) options.gone_after_ms = 3000;
    if (options.reconnect_initial_ms == 0) options.reconnect_initial_ms = 100;
    if (options.reconnect_max_ms == 0) options.reconnect_max_ms = 5000;
    // Keeps the upper bound from lying below the first pause: an initial 8000 with the maximum
    // left at 5000 gives 8000 for both.
    options.reconnect_max_ms = std::max(options.reconnect_max_ms, options.reconnect_initial_ms);
    return options;
}

// A seed of 0 is replaced by 1. The round buffer gets its full size once, and each round then
// reuses it.
WatchEngine::WatchEngine(const velmora_watch_options& options, WatchSource& source,
                         WatchClock& clock, velmora_event_fn callback, void* user,
                         std::uint32_t seed)
    : options_(options),
      source_(source),
      clock_(clock),
      callback_(callback),
      user_(user),
      random_(seed == 0 ? 1 : seed),
      roundTags_(VELMORA_MAX_INVENTORY_TAGS) {}

// Stamps the event and calls the callback with the mutex released. The mutex is not recursive, so
// a callback that asks for Tags or Counters, or requests a stop, would otherwise deadlock.
void WatchEngine::Emit(velmora_event& event) {
    event.time_ms = clock_.WallMs();
    {
        const std::lock_guard lock(mutex_);
        event.round = rounds_;
    }
    if (callback_ != nullptr) callback_(user_, &event);
}

void WatchEngine::EmitSimple(int type, int error) {
    velmora_event event{};
    event.type = type;
    event.error = error;
    Emit(event);
}

void WatchEngine::RequestStop() {
    // The flag is set under the mutex that PauseWatching holds from its check to its wait, so a
    // stop cannot slip in between and be missed.
    const std::lock_guard lock(mutex_);
    stop_ = true;
    wake_.notify_all();
}

bool WatchEngine::stopRequested() {
    const std::lock_guard lock(mutex_);
    return stop_;
}

// Returns the size of the whole table, which may exceed what was copied; a caller can ask with
// capacity 0 first, and `entries` is then not touched.
std::size_t WatchEngine::Tags(velmora_tag_entry* entries, std::size_t capacity) {
    const std::lock_guard lock(mutex_);
    const std::size_t n = std::min(capacity, entries_.size());
    if (n != 0) std::memcpy(entries, entries_.data(), n * sizeof *entries);
    return entries_.size();
}

void WatchEngine::Counters(std::uint64_t* rounds, std::uint64_t* failed,
                           std::uint64_t* reconnects) {
    const std::lock_guard lock(mutex_);
    if (rounds != nullptr) *rounds = rounds_;
    if (failed != nullptr) *failed = failed_;
    if (reconnects != nullptr) *reconnects = reconnects_;
}

// Every read of the round: APPEARED for a tag not present, then SEEN.
void WatchEngine::TakeRound(std::size_t count) {
    // One time serves the whole round, so a slow callback does not shift the time of the tags
    // behind it.
    const std::int64_t now = clock_.NowMs();
    for (std::size_t i = 0; i < count; ++i) {
        const velmora_tag& tag = roundTags_[i];
        TagKey(tag, &key_);
        velmora_tag_entry entry;
        bool appeared = false;
        {
            const std::lock_guard lock(mutex_);
            auto found = index_.find(key_);
            if (found == index_.end()) {
                // The index maps a key to a position in entries_, and lastSeenMono_ runs parallel
                // to it. Entries are appended and not removed when a tag goes, so positions stay
                // valid; removing one would mean renumbering the index.
                found = index_.emplace(key_, entries_.size()).first;
                velmora_tag_entry fresh{};
                fresh.first_seen_ms = tag.time_ms;
                entries_.push_back(fresh);
                lastSeenMono_.push_back(now);
            }
            velmora_tag_entry& e = entries_[found->second];
            // True for a new entry and for a tag that had gone. A returning tag keeps its count,
            // first time and peak.
            appeared = e.present == 0;
            if (appeared) e.present = 1;
            if (e.count == 0) e.first_seen_ms = tag.time_ms;
            e.last = tag;
            e.last_seen_ms = tag.time_ms;
            e.count += 1;
            e.peak_rssi = std::max(e.peak_rssi, tag.rssi);
            // Antenna 1 is bit 0, so reads on antennas 1 and 3 give 0x5. The range check keeps the
            // shift within 32 bits, and antenna 0 sets no bit.
            if (tag.antenna >= 1 && tag.antenna <= 32) e.antennas |= 1u << (tag.antenna - 1);
            lastSeenMono_[found->second] = now;
            // Copied under the lock, so the callback sees a steady entry. The event points at this
            // copy and at the round buffer, so its pointers must not be kept after the callback
            // returns.
            entry = e;
        }
        velmora_event event{};
        event.tag = &tag;
        event.entry = &entry;
        if (appeared) {
            event.type = VELMORA_EVENT_APPEARED;
            Emit(event);
        }
        if (options_.report_seen) {
            event.type = VELMORA_EVENT_SEEN;
            Emit(event);
        }
    }
}

std::int64_t WatchEngine::NextGoneDue() {
    const std::lock_guard lock(mutex_);
    std::int64_t due = kNever;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // A tag last seen at 10000 with gone_after_ms 3000 is due at 13000. Tags already gone are
        // left out.
        if (entries_[i].present) due = std::min(due, lastSeenMono_[i] + options_.gone_after_ms);
    }
    return due;
}

// Takes the lock anew for each entry, because the event must be sent without it. Clearing
// `present` before that makes GONE come once per absence.
void WatchEngine::CheckGone() {
    const std::int64_t now = clock_.NowMs();
    for (std::size_t i = 0;; ++i) {
        velmora_tag_entry entry;
        {
            const std::lock_guard lock(mutex_);
            if (i >= entries_.size()) break;
            velmora_tag_entry& e = entries_[i];
            if (!e.present || now - lastSeenMono_[i] < options_.gone_after_ms) continue;
            e.present = 0;
            entry = e;
        }
        velmora_event event{};
        event.type = VELMORA_EVENT_GONE;
        event.tag = &entry.last;
        event.entry = &entry;
        Emit(event);
    }
}

// Waits `ms` (or until a stop), telling GONE on the way as tags go.
void WatchEngine::PauseWatching(std::int64_t ms) {
    const std::int64_t end = clock_.NowMs() + ms;
    for (;;) {
        const std::int64_t now = clock_.NowMs();
        if (now >= end) break;
        // Sleeps to the earlier of the end and the next due time: now 1000, end 6000 and due 2500
        // give a step of 1500. A due time already past is raised to now, and the wait below then
        // lasts at least 1 ms, so the loop does not spin.
        const std::int64_t step = std::min(end, std::max(NextGoneDue(), now)) - now;
        {
            std::unique_lock lock(mutex_);
            if (stop_) return;
            clock_.Pause(lock, wake_, std::max<std::int64_t>(step, 1), stop_);
            if (stop_) return;
        }
        CheckGone();
    }
}

// Failed rounds count toward the limit too: with `rounds` at 10, eight good and two failed ones
// end the watch. Zero switches off either limit.
bool WatchEngine::LimitsReached() {
    const std::lock_guard lock(mutex_);
    if (stop_) return true;
    if (options_.rounds != 0 && rounds_ + failed_ >= options_.rounds) return true;
    return options_.duration_ms != 0 && clock_.NowMs() - start_ >= options_.duration_ms;
}

// Reopens the link with a pause that doubles from reconnect_initial_ms up to
// reconnect_max_ms, less up to a fifth at random, so that many watches that lost the same
// reader do not knock on it in step. False when it gave up or a stop came.
bool WatchEngine::Reconnect() {
    source_.SetLinkState(VELMORA_LINK_RECONNECTING);
    std::uint32_t delay = options_.reconnect_initial_ms;
    for (std::uint32_t attempt = 1; !stopRequested(); ++attempt) {
        // A limit of 3 allows three tries; the fourth pass gives up. A limit of 0 tries until a
        // stop comes.
        if (options_.reconnect_limit != 0 && attempt > options_.reconnect_limit) {
            source_.SetLinkState(VELMORA_LINK_LOST);
            return false;
        }
        // A delay of 100 loses 0 to 20, so the pause is 80 to 100. Below 5 the fifth rounds to 0
        // and nothing is taken off.
        const std::uint32_t jitter =
            delay / 5 != 0 ? static_cast<std::uint32_t>(random_() % (delay / 5 + 1)) : 0;
        const std::uint32_t pause = delay - jitter;
        velmora_event event{};
        event.type = VELMORA_EVENT_RECONNECTING;
        event.attempt = attempt;
        event.delay_ms = pause;
        Emit(event);
        // Tags keep going GONE during this wait, since it also checks their due times.
        PauseWatching(pause);
        if (stopRequested()) break;
        if (source_.Reconnect() == VELMORA_SUCCESS) {
            {
                const std::lock_guard lock(mutex_);
                ++reconnects_;
            }
            source_.SetLinkState(VELMORA_LINK_CONNECTED);
            EmitSimple(VELMORA_EVENT_RECONNECTED);
            return true;
        }
        // Comparing with half the maximum keeps the doubling from overflowing or passing the
        // limit: with 100 and 5000 it goes 100, 200 and so on to 3200, then 5000.
        delay = delay > options_.reconnect_max_ms / 2 ? options_.reconnect_max_ms : delay * 2;
    }
    return false;
}

// Runs on the calling thread until the watch ends. Returns 0 after a stop or a limit, and
// VELMORA_ERROR_LINK_CLOSED when reconnecting gave up.
int WatchEngine::Run() {
    start_ = clock_.NowMs();
    EmitSimple(VELMORA_EVENT_CONNECTED);
    std::uint32_t no_answer_run = 0;
    int stopped_error = 0;
    while (!LimitsReached()) {
        std::size_t count = 0;
        const int kind =
            source_.Round(options_.inventory, roundTags_.data(), roundTags_.size(), &count);
        // A full buffer still counts as a completed round: the tags that fit are taken, while the
        // ROUND event reports the count as the source gave it.
        if (kind == VELMORA_SUCCESS || kind == VELMORA_ERROR_BUFFER_TOO_SMALL ||
            kind == VELMORA_ERROR_NO_TAG) {
            // A round that completed is taken whole, even when a stop came meanwhile.
            {
                const std::lock_guard lock(mutex_);
                // Counted before the tags are taken, so their events carry this round's number,
                // starting at 1.
                ++rounds_;
            }
            no_answer_run = 0;
            TakeRound(kind == VELMORA_ERROR_NO_TAG ? 0 : std::min(count, roundTags_.size()));
            if (options_.report_rounds) {
                velmora_event event{};
                event.type = VELMORA_EVENT_ROUND;
                event.tags_in_round = static_cast<std::uint32_t>(count);
                Emit(event);
            }
        } else {
            {
                const std::lock_guard lock(mutex_);
                ++failed_;
            }
            const bool silent = kind == VELMORA_ERROR_NO_ANSWER;
            // Counts silences in a row. With lost_after_no_answers at 3, two silences, a CRC error
            // and another silence leave the run at 1, and the link is not yet lost.
            no_answer_run = silent ? no_answer_run + 1 : 0;
            const bool lost = kind == VELMORA_ERROR_LINK_CLOSED ||
                              (silent && options_.lost_after_no_answers != 0 &&
                               no_answer_run >= options_.lost_after_no_answers);
            if (!lost) {
                EmitSimple(VELMORA_EVENT_ERROR, kind);
            } else {
                EmitSimple(VELMORA_EVENT_LOST, kind);
                if (!Reconnect()) {
                    // Reconnect also returns false for a requested stop, which is a normal end and
                    // not an error.
                    if (!stopRequested()) stopped_error = VELMORA_ERROR_LINK_CLOSED;
                    break;
                }
                no_answer_run = 0;
            }
        }
        // Done after failed rounds as well, so tags still go while the reader gives errors.
        CheckGone();
        if (LimitsReached()) break;
        if (options_.interval_ms != 0) {
            std::int64_t pause = options_.interval_ms;
            if (options_.duration_ms != 0) {
                // Shortens the last pause to the time left: with a duration of 5000, an interval
                // of 1000 and 4700 gone, it waits 300.
                pause = std::min(pause, start_ + options_.duration_ms - clock_.NowMs());
            }
            if (pause > 0) PauseWatching(pause);
        }
    }
    // Each way out of the loop leads here, so STOPPED is the last event of a run.
    EmitSimple(VELMORA_EVENT_STOPPED, stopped_error);
    return stopped_error;
}

}  // namespace velmora::reader
