// The gateway: runs continuous inventory on every configured reader (opening it again and
// again until it answers, then reconnecting through its watch), keeps the tag table, numbers
// every event and hands it to each EventSink in the order they were added. The HTTP server,
// the MQTT publisher and any other output stand on this class.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "gateway/event.h"
#include "gateway/event_ring.h"
#include "gateway/histogram.h"
#include "gateway/reader_port.h"
#include "gateway/reader_view.h"
#include "gateway/settings_change.h"
#include "gateway/tag_table.h"

namespace velmora::gateway {

struct ReaderConfig {
    std::string name;
    std::string uri;
    InventorySettings inventory;
    bool inventory_on_start = true;
    // Where `velmora llrp --config` serves this reader over LLRP ("" for none). `velmora
    // serve` leaves such a reader to it: both drive the reader's inventories.
    std::string llrp;
};

struct GatewayOptions {
    std::vector<ReaderConfig> readers;
    std::size_t event_ring = 10000;  // events kept for Last-Event-ID
    std::size_t max_tags = 100000;   // records per reader
    int reopen_initial_ms = 250;     // first pause after a failed open; doubles
    int reopen_max_ms = 10000;
    std::size_t trace_frames = 500;  // frames kept per reader while its trace is on
    bool identities = true;          // each tag's decoded EPC in its records and events
    // The first event's id. `velmora serve` takes it from the clock (FirstEventIdNow), so that
    // the ids of a restarted gateway go on above the last run's.
    std::uint64_t first_event_id = 1;
};

// The start time in milliseconds since 1970 times 1000, plus one: above every id of an earlier
// run that made fewer than 1000 events per millisecond it ran (and no later than 2255 within
// the 2^53 a JavaScript number holds exactly).
std::uint64_t FirstEventIdNow();

// 1-64 letters, digits, '_', '.' or '-': a reader's name goes into paths, topics and labels.
bool ValidReaderName(const std::string& name);

// Whether an open that failed with this error kind is worth trying again (a reader that is
// off, unplugged or busy may come; a malformed URI never opens).
bool RetryOpen(const std::string& kind);

// The reader name is not configured.
class UnknownReader : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// The reader is not connected now (still opening, lost, reconnecting).
class ReaderUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Gateway {
  public:
    Gateway(GatewayOptions options, ReaderOpener opener);
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Before Start: every event goes to each sink in this order, then to the event ring.
    void AddSink(EventSink* sink);
    // Before Start: more metrics text (an output's own counters), appended to Metrics().
    void AddMetrics(std::function<std::string()> source);
    // Before Start: a JSON view of another part of the gateway (the business board), served
    // as GET /api/v1/<name>; Panel gives nothing for a name not added.
    void AddPanel(const std::string& name, std::function<nlohmann::ordered_json()> panel);
    std::optional<nlohmann::ordered_json> Panel(const std::string& name) const;
    // An event derived from the reads (a business event): numbered in the reader's sequence
    // and handed to the sinks and the ring like the reader's own events. Never call it from a
    // sink's Publish. Throws UnknownReader.
    void EmitDerived(const std::string& reader, const std::string& type, std::int64_t time_ms,
                     const nlohmann::ordered_json& fields);
    void Start();
    void Stop();

    const EventRing& events() const { return ring_; }
    EventRing& events() { return ring_; }

    std::vector<ReaderView> Readers() const;
    ReaderView Reader(const std::string& name) const;  // throws UnknownReader
    bool HasReader(const std::string& name) const;
    std::vector<TagRecord> Tags(const TagFilter& filter, bool merged) const;
    // Reads per second of each reader over the last `seconds` whole seconds, oldest first,
    // ending with the second before `now_ms`; none of the time before Start.
    std::map<std::string, std::vector<std::uint64_t>> Rates(int seconds, std::int64_t now_ms) const;
    // The first second Rates can give: the gateway's start, whole seconds since 1970.
    std::int64_t StartedSecond() const { return started_ms_.load() / 1000; }

    void StartInventory(const std::string& name);
    void StopInventory(const std::string& name);
    void ChangeSettings(const std::string& name, const SettingsChange& change);

    Bytes Read(const std::string& name, const Selector& tag, int bank, int word_address,
               int word_count, std::uint32_t password);
    void Write(const std::string& name, const Selector& tag, int bank, int word_address,
               const Bytes& data, std::uint32_t password);
    void WriteEpc(const std::string& name, const Selector& tag, const Bytes& epc,
                  std::uint32_t password);
    void Lock(const std::string& name, const Selector& tag, int area, int action,
              std::uint32_t password);
    void Kill(const std::string& name, const Selector& tag, std::uint32_t password);

    void SetTracing(const std::string& name, bool on);
    std::vector<TraceFrame> Trace(const std::string& name, std::uint64_t after) const;

    // Events an event-stream client lost because it fell behind the ring.
    void CountDropped(std::uint64_t events) { dropped_ += events; }
    void CountClient(int delta) { clients_ += delta; }
    // An error the HTTP layer answered for a reader call, by kind.
    void CountError(const std::string& name, const std::string& kind);

    // Prometheus text format.
    std::string Metrics() const;

  private:
    struct Runtime;

    Runtime& Find(const std::string& name) const;
    std::shared_ptr<ReaderPort> Connected(Runtime& reader) const;
    template <class F>
    auto Operate(const std::string& name, F&& call);
    void Supervise(Runtime& reader);
    void StartWatch(Runtime& reader, const std::shared_ptr<ReaderPort>& port);
    void OnWatch(Runtime& reader, const WatchEvent& event);
    void OnTrace(Runtime& reader, int direction, const std::uint8_t* bytes, std::size_t count,
                 bool masked);
    void SetState(Runtime& reader, const std::string& state, const std::string& error,
                  const std::string& message, std::uint32_t attempt = 0);
    // A "settings" event of what a change did (none when nothing differs); takes mutex_.
    void EmitSettings(Runtime& reader, const nlohmann::ordered_json& changes,
                      const std::string& error, const std::string& message);
    // Numbers the event, completes its JSON and hands it on; called with mutex_ held.
    // `identity`: the tag's, added to the event's JSON (tag_identity.h).
    void Emit(Runtime& reader, const std::string& type, std::int64_t time_ms,
              const nlohmann::ordered_json& fields, const TagRead* read = nullptr,
              const TagIdentity* identity = nullptr);
    ReaderView View(const Runtime& reader) const;

    GatewayOptions options_;
    ReaderOpener opener_;
    EventRing ring_;
    std::vector<EventSink*> sinks_;
    std::vector<std::function<std::string()>> metric_sources_;
    std::map<std::string, std::function<nlohmann::ordered_json()>> panels_;
    std::vector<std::unique_ptr<Runtime>> readers_;

    mutable std::mutex mutex_;  // the tables, the readers' states and the event numbering
    TagTable tags_;
    std::uint64_t last_id_ = 0;

    std::mutex stop_mutex_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
    bool started_ = false;
    std::atomic<std::int64_t> started_ms_{INT64_MAX};  // when Start was called

    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<int> clients_{0};
};

}  // namespace velmora::gateway
