// The watch: continuous inventory rounds on a reader, with a tag table, tag and reader events,
// gone detection and reconnect. The engine knows the reader only as a WatchSource and time
// only as a WatchClock, so it runs the same on a fake clock in tests as on its own thread
// for real.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <velmora/reader.h>

namespace velmora::reader {

class WatchSource {
  public:
    virtual ~WatchSource() = default;
    // One inventory round; a velmora_error kind.
    virtual int Round(const velmora_inventory_options& options, velmora_tag* tags,
                      std::size_t capacity, std::size_t* count) = 0;
    // Reopens the link; a velmora_error kind.
    virtual int Reconnect() = 0;
    virtual void SetLinkState(int state) = 0;
};

class WatchClock {
  public:
    virtual ~WatchClock() = default;
    virtual std::int64_t NowMs() = 0;   // monotonic
    virtual std::int64_t WallMs() = 0;  // milliseconds since 1970-01-01 UTC
    // Waits `ms` unless `stop` turns true first (it is signalled through `wake`).
    virtual void Pause(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                       std::int64_t ms, const bool& stop) = 0;
};

// The real clocks, and waits on the condition variable.
class SystemWatchClock final : public WatchClock {
  public:
    std::int64_t NowMs() override;
    std::int64_t WallMs() override;
    void Pause(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t ms,
               const bool& stop) override;
};

// Options with every 0 that means "the default" replaced by it.
velmora_watch_options WatchDefaults(const velmora_watch_options* given) noexcept;

class WatchEngine {
  public:
    WatchEngine(const velmora_watch_options& options, WatchSource& source, WatchClock& clock,
                velmora_event_fn callback, void* user, std::uint32_t seed);

    // Runs rounds until the limits are reached, a stop is asked for, or reconnecting gives
    // up. STOPPED is the last event. Returns the STOPPED event's error (0: none).
    int Run();
    void RequestStop();
    bool stopRequested();

    // Thread-safe views.
    std::size_t Tags(velmora_tag_entry* entries, std::size_t capacity);
    void Counters(std::uint64_t* rounds, std::uint64_t* failed, std::uint64_t* reconnects);

  private:
    void Emit(velmora_event& event);
    void EmitSimple(int type, int error = 0);
    void TakeRound(std::size_t count);
    void CheckGone();
    std::int64_t NextGoneDue();
    void PauseWatching(std::int64_t ms);
    bool Reconnect();
    bool LimitsReached();

    velmora_watch_options options_;
    WatchSource& source_;
    WatchClock& clock_;
    velmora_event_fn callback_;
    void* user_;
    std::minstd_rand random_;

    std::mutex mutex_;  // guards stop_, the table and the counters
    std::condition_variable wake_;
    bool stop_ = false;

    std::vector<velmora_tag> roundTags_;
    std::vector<velmora_tag_entry> entries_;
    std::vector<std::int64_t> lastSeenMono_;
    std::unordered_map<std::string, std::size_t> index_;
    std::string key_;

    std::uint64_t rounds_ = 0;
    std::uint64_t failed_ = 0;
    std::uint64_t reconnects_ = 0;
    std::int64_t start_ = 0;
};

}  // namespace velmora::reader
