/*
 * Carries events from the threads that push them to the database, through a bounded queue and one
 * background thread. Push appends under mutex_; Run takes up to batch_items, builds a Batch
 * through the tracker off the lock, writes it and then counts it as committed. A failed write
 * leaves the same batch for the next turn, after a growing pause. Stop and Flush set flags under
 * mutex_, wake the thread and wait on written_. Several paths call log_ with mutex_ held, so a log
 * function must not call back into the writer.
 */
#include "gateway/history/writer.h"

#include <chrono>

#include "gateway/history/open_store.h"
#include "gateway/history/visit_tracker.h"

namespace velmora::gateway::history {
namespace {

// The pause after a failure doubles between these bounds: 100, 200, 400, 800, 1600, 3200, then
// 5000 ms.
constexpr int kPauseMinMs = 100;
constexpr int kPauseMaxMs = 5000;
constexpr std::int64_t kSayEveryMs = 10000;  // drop lines, and "still failing" lines
constexpr std::int64_t kRetentionChunk = 10000;
constexpr int kRetentionChunksPerTurn = 20;
constexpr std::chrono::seconds kClaimWait{5};

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// With a retryable error construction goes on: initial_ is left empty and Run connects later. Any
// other StoreError leaves the constructor before a thread exists. The thread starts last, as Run
// uses the members set up here.
Writer::Writer(Settings settings, Log log) : settings_(std::move(settings)), log_(std::move(log)) {
    OpenOptions open;
    open.sqlite_max_pages = settings_.sqlite_max_pages;
    try {
        initial_ = OpenStore(settings_.target, open);
        // A gateway that has just ended may still hold its claim for a moment (PostgreSQL lets
        // go of a session's lock when its server process has seen the connection close).
        const auto give_up = std::chrono::steady_clock::now() + kClaimWait;
        for (;;) {
            try {
                initial_->Claim(settings_.gateway_id);
                break;
            } catch (const StoreError& error) {
                // Only a claim that is in use is waited for, every 200 ms for up to 5 s; anything
                // else goes straight to the outer handler, which decides by Retryable().
                if (error.kind() != StoreError::Kind::InUse ||
                    std::chrono::steady_clock::now() >= give_up) {
                    throw;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
    } catch (const StoreError& error) {
        if (!error.Retryable()) throw;
        initial_.reset();
        Failed(error, true);
    }
    thread_ = std::thread([this] { Run(); });
}

Writer::~Writer() {
    Stop();
}

void Writer::Publish(const Event& event) {
    Item item;
    if (ItemOf(event, item)) Push(std::move(item));
}

// The bound counts items taken but not yet committed as well as queued ones, so a stuck batch uses
// up room too. With queue_items 1000, Seen items are dropped from 1000 waiting on, the other kinds
// from 2000 on. Once stopping_ is set, items are turned away uncounted.
void Writer::Push(Item item) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        const std::size_t waiting = queue_.size() + in_flight_;
        if (waiting >= settings_.queue_items &&
            (item.kind == Item::Kind::Seen || waiting >= 2 * settings_.queue_items)) {
            if (item.kind == Item::Kind::Seen) {
                ++stats_.dropped_reads;
            } else if (item.kind == Item::Kind::Business) {
                ++stats_.dropped_business;
            } else {
                ++stats_.dropped_events;
            }
            SayDrops();
            return;
        }
        queue_.push_back(std::move(item));
        ++accepted_;
        // Equality, not >=, so the thread is notified once as the queue reaches a full batch; a
        // smaller queue is picked up when the flush_ms wait runs out.
        wake = queue_.size() == settings_.batch_items;
    }
    if (wake) wake_.notify_one();
}

// With mutex_ held.
void Writer::SayDrops() {
    const std::int64_t now = NowMs();
    if (now - drops_said_at_ms_ < kSayEveryMs) return;
    const std::uint64_t dropped = stats_.dropped_reads + stats_.dropped_events;
    log_("history: queue full (" + std::to_string(settings_.queue_items) +
         " events): dropping reads (" + std::to_string(dropped - drops_said_) +
         " since the last word, counted in velmora_history_dropped_total); " +
         (failing_ ? "the database is not taking writes: " + last_error_
                   : std::string("the database is slower than the readers")));
    drops_said_ = dropped;
    drops_said_at_ms_ = now;
}

void Writer::Failed(const StoreError& error, bool connecting) {
    const std::lock_guard lock(mutex_);
    stats_.database_up = false;
    switch (error.kind()) {
        case StoreError::Kind::Full:
            ++stats_.failures_full;
            break;
        case StoreError::Kind::Unavailable:
            ++stats_.failures_unavailable;
            break;
        default:
            ++stats_.failures_other;
    }
    last_error_ = error.what();
    pause_ms_ = pause_ms_ == 0 ? kPauseMinMs : std::min(pause_ms_ * 2, kPauseMaxMs);
    const std::int64_t now = NowMs();
    // The first failure of a streak is logged at once; those within 10 s of the last line still
    // count and lengthen the pause, but stay silent.
    if (failing_ && now - failing_said_at_ms_ < kSayEveryMs) return;
    const std::string waiting = std::to_string(queue_.size() + in_flight_) +
                                " events wait in memory (bound " +
                                std::to_string(settings_.queue_items) + ")";
    std::string line = std::string("history: ") + (failing_ ? "still " : "") +
                       (connecting ? "cannot open the database: " : "cannot write: ") +
                       error.what() + "; trying again, " + waiting;
    if (error.kind() == StoreError::Kind::Full) {
        line +=
            "; the disk (or sqlite_max_mb) is full: free space there; the readers keep "
            "reading meanwhile";
    }
    log_(line);
    failing_ = true;
    failing_said_at_ms_ = now;
}

// Called after each committed turn, even one with nothing to write, so failing_ limits the log
// line to one per streak. With pause_ms_ at 0 the next failure starts again at 100 ms.
void Writer::Recovered() {
    const std::lock_guard lock(mutex_);
    stats_.database_up = true;
    pause_ms_ = 0;
    if (failing_) {
        log_("history: writing to " + settings_.target.Text() + " again; " +
             std::to_string(queue_.size()) + " events still waiting");
    }
    failing_ = false;
}

void Writer::Pause() {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(pause_ms_), [&] { return abandon_; });
}

// If Claim throws, the store just opened is let go too, so the next try starts from OpenStore. A
// non-retryable error sets abandon_, which makes the following Pause return at once and Run leave
// its loop.
bool Writer::Connect(std::unique_ptr<Store>& store) {
    try {
        if (!store) {
            OpenOptions open;
            open.sqlite_max_pages = settings_.sqlite_max_pages;
            store = OpenStore(settings_.target, open);
            store->Claim(settings_.gateway_id);
        }
        return true;
    } catch (const StoreError& error) {
        store.reset();
        if (!error.Retryable()) {
            log_(std::string("history: ") + error.what() + "; the history stops here");
            const std::lock_guard lock(mutex_);
            abandon_ = true;
            return false;
        }
        Failed(error, true);
        return false;
    }
}

// The batch and its flags live outside the loop so that a failed turn can be resumed: with
// building false the batch is written again without being built again, and the tracker does not
// count the same items twice.
void Writer::Run() {
    std::unique_ptr<Store> store = std::move(initial_);
    std::unique_ptr<VisitTracker> tracker;
    Batch batch;
    std::vector<Item> taken;
    bool building = false;
    bool final_batch = false;
    std::uint64_t flushed_generation = 0;
    std::uint64_t flush_generation = 0;  // the Flush calls the batch being written answers
    std::uint64_t applied = 0;           // events taken from the queue so far
    bool refresh_all = false;
    std::int64_t next_retention = NowMs() + 10000;
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (abandon_) break;
        }
        if (!store && !Connect(store)) {
            Pause();
            continue;
        }
        try {
            // Made once, after the last run's open visits are closed and before an item is
            // applied. If a call here throws, tracker stays empty and the next turn repeats the
            // block.
            if (!tracker) {
                const std::int64_t closed = store->CloseOpenVisits(settings_.gateway_id);
                if (closed > 0) {
                    log_("history: " + std::to_string(closed) +
                         " visits left open by the last run end at their last read");
                }
                tracker = std::make_unique<VisitTracker>(
                    settings_.gateway_id, store->Next(settings_.gateway_id), settings_.raw);
                Recovered();
            }
            {
                std::unique_lock lock(mutex_);
                // A batch that failed (events taken, or only visits refreshed) goes again as
                // it is before anything new is taken.
                if (in_flight_ == 0 && batch.Empty()) {
                    wake_.wait_for(lock, std::chrono::milliseconds(settings_.flush_ms), [&] {
                        return queue_.size() >= settings_.batch_items || stopping_ ||
                               flush_asked_ > flush_done_;
                    });
                    taken.clear();
                    while (!queue_.empty() && taken.size() < settings_.batch_items) {
                        taken.push_back(std::move(queue_.front()));
                        queue_.pop_front();
                    }
                    in_flight_ = taken.size();
                    applied += taken.size();
                    // A flush is answered by the batch that holds the last event queued
                    // before it, with every visit changed so far.
                    refresh_all = flush_asked_ > flushed_generation && applied >= flush_target_;
                    // Until the target is reached flush_generation stays put and a later batch
                    // answers: with batch_items 100 and 250 events queued before the call, that is
                    // the third.
                    if (refresh_all) flush_generation = flush_asked_;
                    // Judged after taking, so a long queue still goes out in ordinary batches and
                    // only the one that empties it closes the visits.
                    final_batch = stopping_ && queue_.empty();
                    building = true;
                }
            }
            if (building) {
                // Off the lock: the readers' events keep coming in meanwhile.
                tracker->Begin(batch);
                for (const Item& item : taken)
                    tracker->Apply(item, batch);
                tracker->Refresh(SteadyMs(), batch, final_batch || refresh_all);
                if (final_batch) tracker->CloseAll(NowMs(), batch);
                building = false;
                const std::lock_guard lock(mutex_);
                stats_.open_visits = tracker->OpenVisits();
            }
            if (!batch.Empty()) {
                // A throw here skips the counters and the reset below, so batch and in_flight_
                // stay as they are for the next turn.
                store->Write(batch);
                const std::lock_guard lock(mutex_);
                stats_.visits_written += batch.visits.size();
                stats_.reads_written += batch.reads.size();
                stats_.events_written += batch.events.size();
                stats_.business_written += batch.business.size();
                ++stats_.batches;
            }
            {
                // Done for an empty batch too: a flush that finds nothing to write must still be
                // answered, or its caller would wait until its timeout.
                const std::lock_guard lock(mutex_);
                committed_ += in_flight_;
                in_flight_ = 0;
                batch = Batch{};
                flushed_generation = std::max(flushed_generation, flush_generation);
                flush_done_ = flushed_generation;
            }
            written_.notify_all();
            Recovered();
            if (final_batch) break;
            // Runs only once the batch is committed. If it throws, next_retention has not moved,
            // so it is due again after the next committed turn.
            if (NowMs() >= next_retention) {
                RunRetention(*store);
                next_retention = NowMs() + settings_.retention_every_s * 1000LL;
            }
        } catch (const StoreError& error) {
            Failed(error, false);
            // The store object and the tracker are kept across a reconnect. One that fails goes
            // through Failed as well, so the pause grows twice in that turn.
            if (error.kind() == StoreError::Kind::Unavailable) {
                try {
                    store->Reconnect();
                } catch (const StoreError& again) {
                    Failed(again, true);
                }
            }
            Pause();
        }
    }
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    written_.notify_all();
}

// A chunk that removes less than asked for ends the turn. stopping_ is checked between chunks so
// that Stop need not wait for all 20.
void Writer::RunRetention(Store& store) {
    for (int turn = 0; turn < kRetentionChunksPerTurn; ++turn) {
        const std::int64_t removed =
            store.Retain(settings_.gateway_id, settings_.retention, NowMs(), kRetentionChunk);
        {
            const std::lock_guard lock(mutex_);
            stats_.retention_removed += static_cast<std::uint64_t>(removed);
            if (stopping_) return;
        }
        if (removed < kRetentionChunk) return;
    }
}

// Can be called again, as the destructor does: finished_ is then already set and the thread
// joined. After the timeout abandon_ ends Run at its next check, but join still waits for a
// database call in progress.
void Writer::Stop(int timeout_ms) {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    {
        std::unique_lock lock(mutex_);
        if (!written_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [&] { return finished_; })) {
            const std::uint64_t lost = accepted_ - committed_;
            log_("history: stopping with " + std::to_string(lost) + " events not written" +
                 (last_error_.empty() ? std::string() : ": " + last_error_));
        }
        abandon_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// Both conditions are needed: committed_ covers the events queued before the call, flush_done_ the
// visits that wait in memory for a refresh, which must be written even when the queue is empty.
bool Writer::Flush(int timeout_ms) {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = accepted_;
    const std::uint64_t generation = ++flush_asked_;
    flush_target_ = target;
    lock.unlock();
    wake_.notify_one();
    lock.lock();
    return written_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return committed_ >= target && flush_done_ >= generation; });
}

Stats Writer::Snapshot() const {
    const std::lock_guard lock(mutex_);
    Stats stats = stats_;
    stats.queued = queue_.size() + in_flight_;
    return stats;
}

}  // namespace velmora::gateway::history
