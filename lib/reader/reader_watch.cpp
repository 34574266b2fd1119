// The watch of the C API: a WatchEngine on its own thread over a reader.
#include <memory>
#include <mutex>
#include <thread>

#include "reader/reader_handle.h"
#include "reader/watch_control.h"
#include "reader/watch_engine.h"

using namespace velmora::reader;

namespace {

class ReaderSource final : public WatchSource {
  public:
    explicit ReaderSource(velmora_reader* reader) : reader_(reader) {}

    int Round(const velmora_inventory_options& options, velmora_tag* tags, std::size_t capacity,
              std::size_t* count) override {
        return velmora_inventory(reader_, &options, tags, capacity, count);
    }
    int Reconnect() override { return velmora_reconnect(reader_); }
    void SetLinkState(int state) override { reader_->linkState = state; }

  private:
    velmora_reader* reader_;
};

}  // namespace

struct velmora_watch {
    velmora_reader* reader;  // null once the reader has let go of it
    ReaderSource source;
    SystemWatchClock clock;
    WatchEngine engine;
    std::thread thread;
    std::thread::id threadId;
    std::mutex startGate;  // held while the thread is being started
    std::mutex joinMutex;
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    int endError = 0;

    velmora_watch(velmora_reader* r, const velmora_watch_options& options,
                  velmora_event_fn callback, void* user, std::uint32_t seed)
        : reader(r), source(r), engine(options, source, clock, callback, user, seed) {}
};

namespace {

void Join(velmora_watch& watch) {
    if (std::this_thread::get_id() == watch.threadId) return;
    const std::lock_guard lock(watch.joinMutex);
    if (watch.thread.joinable()) watch.thread.join();
}

bool Running(velmora_watch& watch) {
    const std::lock_guard lock(watch.doneMutex);
    return !watch.done;
}

// The tie between a reader and its watch (reader->watch, watch->reader) changes under this
// lock only, so a reader being closed and its watch being freed never see half of it.
std::mutex g_tie;

}  // namespace

namespace velmora::reader {

void DetachWatch(velmora_reader& reader) {
    velmora_watch* watch = nullptr;
    {
        const std::lock_guard tie(g_tie);
        watch = reader.watch;
    }
    if (watch == nullptr) return;
    watch->engine.RequestStop();
    Join(*watch);
    const std::lock_guard tie(g_tie);
    const ReaderLock lock(reader.mutex);
    watch->reader = nullptr;
    reader.watch = nullptr;
}

}  // namespace velmora::reader

int velmora_watch_start(velmora_reader* reader, const velmora_watch_options* options,
                        velmora_event_fn callback, void* user, velmora_watch** watch) {
    if (reader == nullptr || watch == nullptr) return VELMORA_ERROR_PARAMETER;
    *watch = nullptr;
    const std::lock_guard tie(g_tie);
    const ReaderLock lock(reader->mutex);
    if (reader->watch != nullptr) {
        if (Running(*reader->watch)) {
            return Refuse(*reader, VELMORA_ERROR_BUSY,
                          "a watch already runs on this reader; stop it first");
        }
        reader->watch->reader = nullptr;  // a finished watch lets go of the reader
        reader->watch = nullptr;
    }
    const velmora_watch_options effective = WatchDefaults(options);
    std::unique_ptr<velmora_watch> started;
    try {
        started = std::make_unique<velmora_watch>(reader, effective, callback, user,
                                                  std::random_device{}());
    } catch (const std::bad_alloc&) {
        return Refuse(*reader, VELMORA_ERROR_NO_MEMORY, "no memory for the watch");
    }
    velmora_watch* w = started.get();
    // The caller's pointer and the thread's id are in place before the first event, so a
    // callback can stop its own watch from the start.
    *watch = w;
    try {
        const std::lock_guard gate(w->startGate);
        w->thread = std::thread([w] {
            { const std::lock_guard wait(w->startGate); }
            const int error = w->engine.Run();
            const std::lock_guard done(w->doneMutex);
            w->done = true;
            w->endError = error;
            w->doneSignal.notify_all();
        });
        w->threadId = w->thread.get_id();
    } catch (const std::system_error&) {
        *watch = nullptr;
        return Refuse(*reader, VELMORA_ERROR_NO_MEMORY, "the watch's thread cannot be started");
    }
    reader->watch = started.release();
    return VELMORA_SUCCESS;
}

int velmora_watch_stop(velmora_watch* watch) {
    if (watch == nullptr) return VELMORA_ERROR_PARAMETER;
    watch->engine.RequestStop();
    Join(*watch);
    return VELMORA_SUCCESS;
}

int velmora_watch_wait(velmora_watch* watch, uint32_t timeout_ms) {
    if (watch == nullptr) return VELMORA_ERROR_PARAMETER;
    std::unique_lock lock(watch->doneMutex);
    if (!watch->doneSignal.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                    [&] { return watch->done; })) {
        return VELMORA_ERROR_TIMEOUT;
    }
    if (watch->endError != 0) return watch->endError;
    return watch->engine.stopRequested() ? VELMORA_ERROR_STOPPED : VELMORA_SUCCESS;
}

void velmora_watch_free(velmora_watch* watch) {
    if (watch == nullptr) return;
    watch->engine.RequestStop();
    Join(*watch);
    {
        const std::lock_guard tie(g_tie);
        if (velmora_reader* reader = watch->reader; reader != nullptr) {
            const ReaderLock lock(reader->mutex);
            if (reader->watch == watch) reader->watch = nullptr;
        }
        watch->reader = nullptr;
    }
    delete watch;
}

int velmora_watch_tags(velmora_watch* watch, velmora_tag_entry* entries, size_t capacity,
                       size_t* count) {
    if (watch == nullptr || count == nullptr || (entries == nullptr && capacity != 0)) {
        return VELMORA_ERROR_PARAMETER;
    }
    *count = watch->engine.Tags(entries, capacity);
    return *count > capacity ? VELMORA_ERROR_BUFFER_TOO_SMALL : VELMORA_SUCCESS;
}

int velmora_watch_counters(velmora_watch* watch, uint64_t* rounds, uint64_t* failed_rounds,
                           uint64_t* reconnects) {
    if (watch == nullptr) return VELMORA_ERROR_PARAMETER;
    watch->engine.Counters(rounds, failed_rounds, reconnects);
    return VELMORA_SUCCESS;
}
