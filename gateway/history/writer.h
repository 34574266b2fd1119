// The history's writer: an EventSink of the gateway that only queues (the readers never wait
// for the database), and a thread that turns the queue into visits, reads and reader events
// and writes them in batches, one transaction each. A batch that fails is written again,
// after a pause, until it goes in: nothing is lost while the queue holds. Past the queue's
// bound reads are dropped (counted in /metrics and said in the log); tag appearances and
// departures, reader events and business events are kept up to twice the bound, so visits
// still open and end.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gateway/event.h"
#include "gateway/history/item.h"
#include "gateway/history/options.h"
#include "gateway/history/stats.h"
#include "gateway/history/store.h"

namespace velmora::gateway::history {

class Writer final : public EventSink {
  public:
    using Log = std::function<void(const std::string& line)>;

    // Opens the database once here: a database that is not ours, from a newer velmora, or
    // written by another gateway of the same id is refused (StoreError). One that cannot be
    // reached now is tried again in the background while events queue.
    Writer(Settings settings, Log log);
    ~Writer() override;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Publish(const Event& event) override;
    void Push(Item item);

    // Writes what is queued and ends the open visits ("stopped"), waiting at most
    // `timeout_ms` for a database that is away; what could not be written is said in the log.
    void Stop(int timeout_ms = 5000);

    // Waits until every event queued before the call is written; false after timeout_ms.
    bool Flush(int timeout_ms);

    Stats Snapshot() const;
    const Settings& settings() const { return settings_; }

  private:
    void Run();
    bool Connect(std::unique_ptr<Store>& store);
    void Failed(const StoreError& error, bool connecting);
    void Recovered();
    void Pause();
    void RunRetention(Store& store);
    void SayDrops();

    Settings settings_;
    Log log_;
    std::unique_ptr<Store> initial_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the writer: work, or stop
    std::condition_variable written_;  // Flush
    std::deque<Item> queue_;
    std::size_t in_flight_ = 0;   // taken from the queue, not yet committed
    std::uint64_t accepted_ = 0;  // items queued so far
    std::uint64_t committed_ = 0;
    bool stopping_ = false;
    std::uint64_t flush_asked_ = 0;   // Flush calls so far
    std::uint64_t flush_done_ = 0;    // the last of them whose batch is written
    std::uint64_t flush_target_ = 0;  // the events queued before the last Flush call
    bool abandon_ = false;            // stop now, whatever is left
    bool finished_ = false;           // the thread has ended
    Stats stats_;
    std::uint64_t drops_said_ = 0;
    std::int64_t drops_said_at_ms_ = 0;
    int pause_ms_ = 0;
    bool failing_ = false;
    std::int64_t failing_said_at_ms_ = 0;
    std::string last_error_;

    std::thread thread_;
};

}  // namespace velmora::gateway::history
