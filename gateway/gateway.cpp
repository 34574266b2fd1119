/*
 * Runs a set of readers and turns what they report into one numbered stream of events. Start gives
 * each reader a supervisor thread that opens its port; from then on the port's watch calls
 * OnWatch, which updates the tag table and the reader's state, and Emit numbers each event, writes
 * its JSON and hands it to the sinks, then to the ring. Tag commands go the other way, through
 * Operate to the port. mutex_ guards the readers' state, the tag table and the numbering; a
 * reader's control lock is taken before it, its trace lock after it.
 */
#include "gateway/gateway.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "gateway/hex.h"
#include "gateway/json_views.h"
#include "gateway/prometheus/text.h"
#include "gateway/settings_changes.h"

namespace velmora::gateway {

// Takes the clock as the starting id: at 5000 ms the first id is 5,000,001. Each millisecond
// leaves room for 1000 ids, so a later run starts above an earlier one as long as the clock does
// not go back and the earlier run averaged fewer events than that.
std::uint64_t FirstEventIdNow() {
    return static_cast<std::uint64_t>(NowMs()) * 1000 + 1;
}

// Accepts 1 to 64 characters. The cast matters: isalnum is undefined for a negative char, which a
// byte above 127 can be.
bool ValidReaderName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '-';
    });
}

bool RetryOpen(const std::string& kind) {
    // A malformed URI, a refused parameter or a link this build lacks stay as they are.
    return kind != "uri" && kind != "parameter" && kind != "unsupported";
}

namespace {
constexpr int kRateSeconds = 600;  // reads-per-second history kept per reader

using prometheus::LabelValue;
}  // namespace

// One reader's config, thread, locks and state. The supervisor, the trace callback and the watch
// callback all keep a reference to it, so it must stay at one address for as long as they can run.
struct Gateway::Runtime {
    // The name is read without a lock (Find, OnTrace's callers, Metrics), so it must not change
    // once the gateway runs; `inventory` and `inventory_on_start` do change, under control and
    // mutex_.
    ReaderConfig config;
    std::thread supervisor;
    std::mutex control;  // start, stop and settings of this reader, one at a time

    // Under Gateway::mutex_:
    std::shared_ptr<ReaderPort> port;
    std::string state = "connecting";
    std::string error, error_message;
    std::int64_t state_since_ms = 0;
    bool inventory = false;
    std::optional<ReaderInfo> info;
    std::uint64_t sequence = 0;
    std::uint64_t reads = 0;
    std::map<std::string, std::uint64_t> errors;
    // A ring of (second, reads) pairs indexed by second % kRateSeconds. The stored second tells a
    // current slot from one left over from an earlier lap.
    std::array<std::pair<std::int64_t, std::uint64_t>, kRateSeconds> rates{};

    // The trace, under its own lock (it is fed on whatever thread runs an exchange).
    mutable std::mutex trace_mutex;
    bool tracing = false;
    std::deque<TraceFrame> trace;
    std::uint64_t trace_sequence = 0;
    std::chrono::steady_clock::time_point sent_at{};
    bool awaiting_answer = false;
    Histogram exchange;
};

// last_id_ starts one below the ring's first id, so that the first event gets exactly that id. It
// asks the ring and not the options because the ring raises 0 to 1. Members are initialized in the
// order the class declares them, so ring_ must be declared before last_id_.
Gateway::Gateway(GatewayOptions options, ReaderOpener opener)
    : options_(std::move(options)),
      opener_(std::move(opener)),
      ring_(options_.event_ring, options_.first_event_id),
      tags_(options_.max_tags, options_.identities),
      last_id_(ring_.FirstId() - 1) {
    for (const ReaderConfig& config : options_.readers) {
        auto reader = std::make_unique<Runtime>();
        reader->config = config;
        reader->state_since_ms = NowMs();
        readers_.push_back(std::move(reader));
    }
}

Gateway::~Gateway() {
    Stop();
}

// Call before Start: the list grows here without a lock, while Emit walks it on the readers'
// threads. The sink is not owned and must outlive the last event.
void Gateway::AddSink(EventSink* sink) {
    sinks_.push_back(sink);
}

// The source is called on each Metrics call, on that caller's thread, and its text is appended as
// it is, so it must bring whole lines with their line ends.
void Gateway::AddMetrics(std::function<std::string()> source) {
    metric_sources_.push_back(std::move(source));
}

void Gateway::Start() {
    if (started_) return;
    started_ = true;
    // Set before the supervisors run, since Rates takes it as the earliest second that can hold
    // reads.
    started_ms_ = NowMs();
    for (auto& reader : readers_) {
        Runtime* runtime = reader.get();
        runtime->supervisor = std::thread([this, runtime] { Supervise(*runtime); });
    }
}

// The order matters. The supervisors are joined first, so that none can still store a new port;
// then each port is taken out and its watch stopped; the ring closes last, so that events from a
// stopping watch still reach it.
void Gateway::Stop() {
    {
        const std::lock_guard lock(stop_mutex_);
        if (stopping_) return;
        // Set under stop_mutex_, or a supervisor could test the flag, miss the notification and
        // sleep out its whole pause.
        stopping_ = true;
    }
    stop_signal_.notify_all();
    for (auto& reader : readers_) {
        if (reader->supervisor.joinable()) reader->supervisor.join();
    }
    for (auto& reader : readers_) {
        std::shared_ptr<ReaderPort> port;
        {
            const std::lock_guard lock(mutex_);
            // With the port gone, Connected refuses new calls; a call already running keeps the
            // port alive through its own shared_ptr.
            port = std::move(reader->port);
        }
        if (port) port->StopWatch();  // outside mutex_: the watch may be waiting for it
    }
    ring_.Close();
}

// Opens the reader, pausing longer after each failure, until it answers or the gateway
// stops; then starts its inventory. Reconnects after that are the watch's.
void Gateway::Supervise(Runtime& reader) {
    int pause_ms = options_.reopen_initial_ms;
    for (;;) {
        {
            const std::lock_guard lock(stop_mutex_);
            if (stopping_) return;
        }
        try {
            if (!opener_) throw ReaderFailure("unsupported", "this build has no reader API");
            std::shared_ptr<ReaderPort> port = opener_(reader.config.uri);
            // Hooked up before the first request, so that the exchange made by Info is already
            // timed.
            port->SetTrace(
                [this, &reader](int direction, const std::uint8_t* bytes, std::size_t count,
                                bool masked) { OnTrace(reader, direction, bytes, count, masked); });
            ReaderInfo info = port->Info();
            // Held from storing the port until the watch runs. Without it, StartInventory could
            // see a connected reader with no inventory in between and start a second watch.
            const std::lock_guard control(reader.control);
            {
                const std::lock_guard lock(mutex_);
                reader.port = port;
                reader.info = info;
                SetState(reader, "connected", "", "");
            }
            if (reader.config.inventory_on_start) StartWatch(reader, port);
            return;
        } catch (const ReaderFailure& failure) {
            // Also reached when StartWatch fails after the port was stored. The locks taken in the
            // try block are released by then, so taking mutex_ here cannot block on this thread's
            // own hold.
            const bool retry = RetryOpen(failure.kind());
            const std::lock_guard lock(mutex_);
            ++reader.errors[failure.kind()];
            SetState(reader, "offline", failure.kind(),
                     retry ? failure.what()
                           : std::string(failure.what()) +
                                 " (not tried again: mend the reader's "
                                 "configuration and restart)");
            if (!retry) return;
        }
        std::unique_lock lock(stop_mutex_);
        // Stop ends the pause early, and the test at the top of the loop then returns. With an
        // initial 500 and a maximum of 3000, the pauses are 500, 1000, 2000, 3000, 3000 and so on.
        stop_signal_.wait_for(lock, std::chrono::milliseconds(pause_ms), [&] { return stopping_; });
        pause_ms = std::min(pause_ms * 2, options_.reopen_max_ms);
    }
}

// With reader.control held.
void Gateway::StartWatch(Runtime& reader, const std::shared_ptr<ReaderPort>& port) {
    InventorySettings settings;
    {
        const std::lock_guard lock(mutex_);
        settings = reader.config.inventory;
    }
    // mutex_ is released before this call, because the watch's first events need it in OnWatch.
    port->StartWatch(settings,
                     [this, &reader](const WatchEvent& event) { OnWatch(reader, event); });
    const std::lock_guard lock(mutex_);
    reader.inventory = true;
    // The state stays as it is; the call is made for its event, which tells clients that inventory
    // is now true.
    SetState(reader, reader.state, reader.error, reader.error_message);
}

// Runs on the port's watch and holds mutex_ throughout, so that the tag table, the counters and
// the event numbers move together and events of different readers do not interleave halfway.
void Gateway::OnWatch(Runtime& reader, const WatchEvent& event) {
    using Type = WatchEvent::Type;
    const std::lock_guard lock(mutex_);
    switch (event.type) {
        case Type::Appeared:
        case Type::Seen:
        case Type::Gone: {
            // The count is copied before Apply changes the record. Reads are then counted by the
            // difference: 12 before and 15 after adds 3. A count that went down means the record
            // started over, so 2 after 12 adds 2.
            const std::uint64_t before = [&] {
                const auto known = tags_.Find(reader.config.name, event.tag.epc);
                return known ? known->count : 0;
            }();
            const TagRecord& record = tags_.Apply(reader.config.name, event);
            const std::uint64_t added =
                record.count >= before ? record.count - before : record.count;
            if (added > 0) {
                reader.reads += added;
                const std::int64_t second = event.tag.time_ms / 1000;
                auto& slot = reader.rates[static_cast<std::size_t>(second % kRateSeconds)];
                // Second 1205 falls in slot 5, as 605 did ten minutes earlier; the slot is emptied
                // when its second differs, or old reads would be added to new ones.
                if (slot.first != second) slot = {second, 0};
                slot.second += added;
            }
            const char* type = event.type == Type::Appeared ? "appeared"
                               : event.type == Type::Seen   ? "seen"
                                                            : "gone";
            // A tag that went has two times: its event carries the moment it was given up, while
            // the read passed along keeps the time of the last read.
            const std::int64_t time = event.type == Type::Gone ? event.time_ms : event.tag.time_ms;
            Emit(reader, type, time, TagEventFields(record, event.tag), &event.tag,
                 record.identity.get());
            break;
        }
        case Type::Connected:
        case Type::Reconnected:
            SetState(reader, "connected", "", "");
            break;
        case Type::Lost:
            // An empty error is counted as "link_closed" so that the metric has a kind to show;
            // the state event below still gets the empty error.
            ++reader.errors[event.error.empty() ? "link_closed" : event.error];
            SetState(reader, "lost", event.error, "the link to the reader was lost");
            break;
        case Type::Reconnecting:
            // Passes the stored error on, so that clients still see why the link was lost while
            // the attempts go on.
            SetState(reader, "reconnecting", reader.error, reader.error_message, event.attempt);
            break;
        case Type::Error:
            // Counted only: the reader keeps its state and no event goes out.
            ++reader.errors[event.error.empty() ? "unknown" : event.error];
            break;
        case Type::Round:
            for (EventSink* sink : sinks_)
                sink->RoundDone(reader.config.name);
            break;
        case Type::Stopped:
            // The watch ended by itself. Clearing the flag lets StartInventory start a new one;
            // otherwise it would return early, taking the watch as running.
            reader.inventory = false;
            SetState(reader, reader.state, event.error,
                     event.error.empty() ? "" : "inventory stopped");
            break;
    }
}

// Direction 0 is a frame sent, anything else a frame received. Timing goes on whether or not
// tracing is on. Do not take mutex_ in here: View takes the trace lock while holding mutex_, so
// the opposite order could deadlock.
void Gateway::OnTrace(Runtime& reader, int direction, const std::uint8_t* bytes, std::size_t count,
                      bool masked) {
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(reader.trace_mutex);
    if (direction == 0) {
        reader.sent_at = now;
        reader.awaiting_answer = true;
    } else if (reader.awaiting_answer) {
        // Cleared on the first frame back, so later frames of the same answer do not count: sent
        // at 0 ms with frames at 12 and 30 ms gives one observation of 0.012 s.
        reader.awaiting_answer = false;
        reader.exchange.Observe(std::chrono::duration<double>(now - reader.sent_at).count());
    }
    if (!reader.tracing) return;
    TraceFrame frame;
    frame.sequence = ++reader.trace_sequence;
    frame.time_ms = NowMs();
    frame.direction = direction;
    frame.hex = Hex(bytes, count);
    frame.masked = masked;
    reader.trace.push_back(std::move(frame));
    // Oldest frames go first; a limit of 0 keeps none, though the sequence still advances.
    while (reader.trace.size() > options_.trace_frames)
        reader.trace.pop_front();
}

// Needs mutex_ held. Emits an event on every call, even when the state stays the same, but
// state_since_ms moves only when it differs.
void Gateway::SetState(Runtime& reader, const std::string& state, const std::string& error,
                       const std::string& message, std::uint32_t attempt) {
    const std::int64_t now = NowMs();
    if (state != reader.state) reader.state_since_ms = now;
    // The arguments may be references to these very fields (StartWatch passes all three), so do
    // not clear or change a field before its argument has been used.
    reader.state = state;
    reader.error = error;
    reader.error_message = message;
    nlohmann::ordered_json fields;
    fields["state"] = state;
    fields["inventory"] = reader.inventory;
    if (!error.empty()) fields["error"] = error;
    if (!message.empty()) fields["message"] = message;
    if (attempt > 0) fields["attempt"] = attempt;
    Emit(reader, "state", now, fields);
}

void Gateway::AddPanel(const std::string& name, std::function<nlohmann::ordered_json()> panel) {
    panels_[name] = std::move(panel);
}

// Gives nullopt for an unknown name. The panel's function runs on the caller's thread, without a
// lock taken here.
std::optional<nlohmann::ordered_json> Gateway::Panel(const std::string& name) const {
    const auto found = panels_.find(name);
    if (found == panels_.end()) return std::nullopt;
    return found->second();
}

// Lets other code add an event to a reader's stream, numbered like the reader's own. It takes
// mutex_ itself, so the caller must not hold it. An unknown name throws UnknownReader.
void Gateway::EmitDerived(const std::string& name, const std::string& type, std::int64_t time_ms,
                          const nlohmann::ordered_json& fields) {
    Runtime& reader = Find(name);
    const std::lock_guard lock(mutex_);
    Emit(reader, type, time_ms, fields);
}

// Needs mutex_ held: it is what keeps ids without gaps and in order on their way to the ring,
// whose index arithmetic depends on that. The sinks run under it too, so a slow sink holds up
// every reader.
void Gateway::Emit(Runtime& reader, const std::string& type, std::int64_t time_ms,
                   const nlohmann::ordered_json& fields, const TagRead* read,
                   const TagIdentity* identity) {
    Event event;
    event.id = ++last_id_;
    event.reader = reader.config.name;
    event.sequence = ++reader.sequence;
    event.type = type;
    event.time_ms = time_ms;
    nlohmann::ordered_json body;
    body["id"] = event.id;
    body["type"] = type;
    body["reader"] = event.reader;
    body["sequence"] = event.sequence;
    body["time"] = IsoTime(time_ms);
    // Fields come after the common ones; a field with the same key as one of those would replace
    // its value.
    for (const auto& [key, value] : fields.items())
        body[key] = value;
    // The text ends in "}", and the identity goes in just before it, so json_members must begin
    // with its own comma: {"id":7} and ,"a":1 become {"id":7,"a":1}.
    event.json = body.dump();
    if (read != nullptr) {
        event.epc = read->epc;
        event.rssi = read->rssi;
        event.antenna = read->antenna;
    }
    // The tag's identity, serialized once when the tag was first seen, goes in as text.
    if (identity != nullptr) event.json.insert(event.json.size() - 1, identity->json_members);
    for (EventSink* sink : sinks_)
        sink->Publish(event);
    // The event is moved from here, so this must stay after the sinks' loop, or they would get
    // emptied strings.
    StoredEvent stored{std::move(event), {}, 0, 0};
    if (read != nullptr) {
        stored.epc = read->epc;
        stored.rssi = read->rssi;
        stored.antenna = read->antenna;
    }
    ring_.Add(std::move(stored));
}

// Needs no lock, because the list of readers and their names are fixed by the constructor. It
// hands out a changeable reader even from const methods; what is behind it still needs its locks.
Gateway::Runtime& Gateway::Find(const std::string& name) const {
    for (const auto& reader : readers_) {
        if (reader->config.name == name) return *reader;
    }
    throw UnknownReader("no reader named '" + name + "'");
}

bool Gateway::HasReader(const std::string& name) const {
    return std::any_of(readers_.begin(), readers_.end(),
                       [&](const auto& reader) { return reader->config.name == name; });
}

// Needs mutex_ held. The counters are left out: they come from the port, which the callers ask
// after releasing mutex_.
ReaderView Gateway::View(const Runtime& reader) const {
    ReaderView view;
    view.name = reader.config.name;
    view.uri = reader.config.uri;
    view.state = reader.state;
    view.inventory = reader.inventory;
    view.error = reader.error;
    view.error_message = reader.error_message;
    view.state_since_ms = reader.state_since_ms;
    view.info = reader.info;
    view.settings = reader.config.inventory;
    view.reads = reader.reads;
    view.tags_present = tags_.Present(reader.config.name);
    view.errors = reader.errors;
    {
        const std::lock_guard lock(reader.trace_mutex);
        view.trace = reader.tracing;
    }
    return view;
}

std::vector<ReaderView> Gateway::Readers() const {
    // Each view is paired with a copy of its port pointer, so that Counters can be called without
    // mutex_ and the port cannot vanish if Stop drops it meanwhile.
    std::vector<std::pair<ReaderView, std::shared_ptr<ReaderPort>>> views;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& reader : readers_)
            views.emplace_back(View(*reader), reader->port);
    }
    std::vector<ReaderView> out;
    for (auto& [view, port] : views) {
        if (port) view.counters = port->Counters();
        out.push_back(std::move(view));
    }
    return out;
}

ReaderView Gateway::Reader(const std::string& name) const {
    Runtime& reader = Find(name);
    std::shared_ptr<ReaderPort> port;
    ReaderView view;
    {
        const std::lock_guard lock(mutex_);
        view = View(reader);
        port = reader.port;
    }
    if (port) view.counters = port->Counters();
    return view;
}

std::vector<TagRecord> Gateway::Tags(const TagFilter& filter, bool merged) const {
    const std::lock_guard lock(mutex_);
    return merged ? tags_.Merged(filter) : tags_.PerReader(filter);
}

// Gives reads per second, oldest first, up to the last full second. With now_ms = 1,000,500 and
// seconds = 5 that is 995 to 999; had the gateway started in second 997, it would be three values.
// In the first second after the start each series is empty.
std::map<std::string, std::vector<std::uint64_t>> Gateway::Rates(int seconds,
                                                                 std::int64_t now_ms) const {
    // At most 599: the running second already shares its slot with the one 600 seconds back, so a
    // longer window would reach an overwritten slot.
    seconds = std::clamp(seconds, 1, kRateSeconds - 1);
    const std::int64_t last = now_ms / 1000 - 1;
    // No reads are known of the time before the gateway started: those seconds are left out.
    const std::int64_t first = std::max(last - seconds + 1, started_ms_.load() / 1000);
    std::map<std::string, std::vector<std::uint64_t>> out;
    const std::lock_guard lock(mutex_);
    for (const auto& reader : readers_) {
        auto& series = out[reader->config.name];
        for (std::int64_t second = first; second <= last; ++second) {
            const auto& slot = reader->rates[static_cast<std::size_t>(
                ((second % kRateSeconds) + kRateSeconds) % kRateSeconds)];
            // A slot that holds another second had no reads in this one, which is why idle seconds
            // need no clearing.
            series.push_back(slot.first == second ? slot.second : 0);
        }
    }
    return out;
}

// Returns its own shared_ptr, so the port outlives a Stop in the middle of a call. The state can
// change as soon as mutex_ is released, so callers must still expect the port to fail.
std::shared_ptr<ReaderPort> Gateway::Connected(Runtime& reader) const {
    const std::lock_guard lock(mutex_);
    if (!reader.port || reader.state != "connected") {
        throw ReaderUnavailable("reader '" + reader.config.name + "' is " + reader.state +
                                (reader.error_message.empty() ? "" : ": " + reader.error_message));
    }
    return reader.port;
}

// Takes mutex_, so call it without. An unknown name is ignored here, where Find would throw.
void Gateway::CountError(const std::string& name, const std::string& kind) {
    if (!HasReader(name)) return;
    Runtime& reader = Find(name);
    const std::lock_guard lock(mutex_);
    ++reader.errors[kind];
}

// Runs one call on a connected reader's port, counts a ReaderFailure by kind and passes it on. It
// does not take the reader's control lock, so tag commands can overlap a start, a stop or a
// running watch. Its return type is deduced, so it must be defined above its users.
template <class F>
auto Gateway::Operate(const std::string& name, F&& call) {
    Runtime& reader = Find(name);
    std::shared_ptr<ReaderPort> port = Connected(reader);
    try {
        return call(*port);
    } catch (const ReaderFailure& failure) {
        CountError(name, failure.kind());
        throw;
    }
}

void Gateway::StartInventory(const std::string& name) {
    Runtime& reader = Find(name);
    const std::lock_guard control(reader.control);
    // Throws before anything is changed, so a refused start does not leave inventory_on_start set.
    std::shared_ptr<ReaderPort> port = Connected(reader);
    {
        const std::lock_guard lock(mutex_);
        reader.config.inventory_on_start = true;
        if (reader.inventory) return;
    }
    StartWatch(reader, port);
}

void Gateway::StopInventory(const std::string& name) {
    Runtime& reader = Find(name);
    const std::lock_guard control(reader.control);
    std::shared_ptr<ReaderPort> port;
    {
        const std::lock_guard lock(mutex_);
        // Done even when no port is there yet: a supervisor still trying to open the reader then
        // connects without starting the inventory.
        reader.config.inventory_on_start = false;
        port = reader.port;
        if (!reader.inventory || !port) return;
    }
    // Stopped before the tags are marked gone; the other way round, a late read could bring a tag
    // back after its "gone" event.
    port->StopWatch();
    const std::lock_guard lock(mutex_);
    reader.inventory = false;
    SetState(reader, reader.state, "", "");
    // No watch reports them any more: they leave the table as gone, and the clients know.
    const std::int64_t now = NowMs();
    for (const TagRecord& record : tags_.MarkAllGone(name)) {
        TagRead last;
        last.epc = record.epc;
        last.rssi = record.rssi;
        last.antenna = record.antenna;
        last.time_ms = record.last_seen_ms;
        // Each event is timed now, while the read inside it keeps the tag's last signal, antenna
        // and time. mutex_ is held over the loop, so no other event falls between them.
        Emit(reader, "gone", now, TagEventFields(record, last), &last, record.identity.get());
    }
}

// Applies the reader's settings one by one, then the inventory settings, and tells the differences
// in a "settings" event. If power is taken and the region then fails, the event names only the
// power change with the error, the rest is not tried, and the failure is rethrown.
void Gateway::ChangeSettings(const std::string& name, const SettingsChange& change) {
    Runtime& reader = Find(name);
    const std::lock_guard control(reader.control);
    std::shared_ptr<ReaderPort> port = Connected(reader);
    std::optional<ReaderInfo> before;
    InventorySettings inventory_before;
    {
        const std::lock_guard lock(mutex_);
        before = reader.info;
        inventory_before = reader.config.inventory;
    }
    // What the reader took so far: said in the event even when a later setting fails.
    SettingsChange applied;
    try {
        if (change.power_dbm) {
            port->SetPower(*change.power_dbm);
            applied.power_dbm = change.power_dbm;
        }
        if (change.region) {
            port->SetRegion(change.region->region, change.region->lowest_channel,
                            change.region->highest_channel);
            applied.region = change.region;
        }
        if (change.scan_time_ms) {
            port->SetScanTime(*change.scan_time_ms);
            applied.scan_time_ms = change.scan_time_ms;
        }
        if (change.antenna_mask) {
            port->SetAntennas(*change.antenna_mask);
            applied.antenna_mask = change.antenna_mask;
        }
        if (change.beep) {
            port->SetBeep(*change.beep);
            applied.beep = change.beep;
        }
        // Asked again so that the event compares what the reader itself reports before and after,
        // not just what was requested.
        ReaderInfo info = port->Info();
        const std::lock_guard lock(mutex_);
        reader.info = info;
    } catch (const ReaderFailure& failure) {
        CountError(name, failure.kind());
        // The lock inside the try block is already released here; CountError and EmitSettings each
        // take mutex_ themselves. There is no reading from after the change, hence nullopt.
        EmitSettings(reader, SettingsChanges(applied, before, std::nullopt, inventory_before),
                     failure.kind(), failure.what());
        throw;
    }
    if (change.inventory) {
        bool running = false;
        {
            const std::lock_guard lock(mutex_);
            // These settings live in the gateway, not in the reader: storing them is enough while
            // the inventory is off, but a running watch was given a copy and has to be restarted.
            reader.config.inventory = *change.inventory;
            running = reader.inventory;
        }
        if (running) {
            port->StopWatch();
            StartWatch(reader, port);  // the new settings take effect at once
        }
    }
    std::optional<ReaderInfo> after;
    {
        const std::lock_guard lock(mutex_);
        after = reader.info;
    }
    EmitSettings(reader, SettingsChanges(change, before, after, inventory_before), "", "");
}

// Takes mutex_ itself. With no changes even an error makes no event; the caller then learns of it
// only from the exception.
void Gateway::EmitSettings(Runtime& reader, const nlohmann::ordered_json& changes,
                           const std::string& error, const std::string& message) {
    if (changes.empty()) return;  // nothing differs: no change to tell
    const std::lock_guard lock(mutex_);
    nlohmann::ordered_json fields;
    fields["state"] = reader.state;
    fields["inventory"] = reader.inventory;
    fields["changes"] = changes;
    if (!error.empty()) fields["error"] = error;
    if (!message.empty()) fields["message"] = message;
    Emit(reader, "settings", NowMs(), fields);
}

Bytes Gateway::Read(const std::string& name, const Selector& tag, int bank, int word_address,
                    int word_count, std::uint32_t password) {
    return Operate(name, [&](ReaderPort& port) {
        return port.Read(tag, bank, word_address, word_count, password);
    });
}

void Gateway::Write(const std::string& name, const Selector& tag, int bank, int word_address,
                    const Bytes& data, std::uint32_t password) {
    Operate(name, [&](ReaderPort& port) { port.Write(tag, bank, word_address, data, password); });
}

// The reader's own EPC write takes whichever tag answers first. A tag named by its EPC or a
// mask gets its PC length bits and EPC written through the EPC bank instead (word 1 on), so
// that only that tag changes; the PC word's other bits stay as the tag has them.
void Gateway::WriteEpc(const std::string& name, const Selector& tag, const Bytes& epc,
                       std::uint32_t password) {
    Operate(name, [&](ReaderPort& port) {
        if (tag.kind == Selector::Kind::Any) {
            port.WriteEpc(tag, epc, password);
            return;
        }
        constexpr int kEpcBank = 1, kPcWord = 1;
        // The current PC word is needed for its low 11 bits, which are written back unchanged.
        const Bytes pc = port.Read(tag, kEpcBank, kPcWord, 1, password);
        if (pc.size() < 2) throw ReaderFailure("incomplete", "the tag's PC word did not come");
        const unsigned words = static_cast<unsigned>(epc.size() / 2);
        // The top five bits hold the EPC's length in 16-bit words. PC 0x3400 with an 8-byte EPC:
        // 0x3400 & 0x07FF = 0x0400, 4 << 11 = 0x2000, together 0x2400. So epc must be whole words,
        // at most 31 of them.
        const unsigned word = (static_cast<unsigned>(pc[0] << 8 | pc[1]) & 0x07FFu) | words << 11;
        Bytes data = {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
        data.insert(data.end(), epc.begin(), epc.end());
        // Length and EPC go in one write: once the EPC has changed, a selector naming the old one
        // would no longer match the tag.
        port.Write(tag, kEpcBank, kPcWord, data, password);
    });
}

void Gateway::Lock(const std::string& name, const Selector& tag, int area, int action,
                   std::uint32_t password) {
    Operate(name, [&](ReaderPort& port) { port.Lock(tag, area, action, password); });
}

void Gateway::Kill(const std::string& name, const Selector& tag, std::uint32_t password) {
    Operate(name, [&](ReaderPort& port) { port.Kill(tag, password); });
}

// Turning tracing off drops the frames but not the sequence: if the last frame was 40, the next
// one after turning it on again is 41, so a client's position stays valid.
void Gateway::SetTracing(const std::string& name, bool on) {
    Runtime& reader = Find(name);
    const std::lock_guard lock(reader.trace_mutex);
    reader.tracing = on;
    if (!on) reader.trace.clear();
}

// Returns copies of the frames above `after`. A jump shows loss: with after = 10 and 15 as the
// oldest frame, 11 to 14 were pushed out.
std::vector<TraceFrame> Gateway::Trace(const std::string& name, std::uint64_t after) const {
    const Runtime& reader = Find(name);
    const std::lock_guard lock(reader.trace_mutex);
    std::vector<TraceFrame> out;
    for (const TraceFrame& frame : reader.trace) {
        if (frame.sequence > after) out.push_back(frame);
    }
    return out;
}

std::string Gateway::Metrics() const {
    // One snapshot serves all the per-reader families, so their values belong together.
    const std::vector<ReaderView> views = Readers();
    std::string text;
    auto family = [&](const char* name, const char* type, const char* help) {
        prometheus::AppendFamily(text, name, type, help);
    };
    // Writes a family's header and then all its samples, since the Prometheus text format wants
    // the lines of one metric in one group.
    auto per_reader = [&](const char* name, const char* type, const char* help, auto value) {
        family(name, type, help);
        for (const ReaderView& view : views) {
            text += std::string(name) + "{reader=\"" + LabelValue(view.name) + "\"} " +
                    std::to_string(value(view)) + "\n";
        }
    };
    per_reader("velmora_gateway_reads_total", "counter", "Tag reads reported by the reader.",
               [](const ReaderView& v) { return v.reads; });
    per_reader("velmora_gateway_rounds_total", "counter", "Inventory rounds completed.",
               [](const ReaderView& v) { return v.counters.rounds; });
    per_reader("velmora_gateway_failed_rounds_total", "counter", "Inventory rounds that failed.",
               [](const ReaderView& v) { return v.counters.failed_rounds; });
    per_reader("velmora_gateway_reconnects_total", "counter", "Reconnects of the reader's link.",
               [](const ReaderView& v) { return v.counters.reconnects; });
    per_reader("velmora_gateway_tags_present", "gauge", "Tags in the field now.",
               [](const ReaderView& v) { return v.tags_present; });
    per_reader("velmora_gateway_reader_connected", "gauge", "1 while the reader is connected.",
               [](const ReaderView& v) { return v.state == "connected" ? 1 : 0; });
    family("velmora_gateway_errors_total", "counter", "Failed reader calls and rounds, by kind.");
    for (const ReaderView& view : views) {
        for (const auto& [kind, count] : view.errors) {
            text += "velmora_gateway_errors_total{reader=\"" + LabelValue(view.name) +
                    "\",kind=\"" + LabelValue(kind) + "\"} " + std::to_string(count) + "\n";
        }
    }
    family("velmora_gateway_exchange_seconds", "histogram",
           "Time from a request frame sent to the first frame of its answer.");
    for (const auto& reader : readers_) {
        // The histogram is fed by OnTrace under this lock, not under mutex_, so it is read here
        // and not through the views.
        const std::lock_guard lock(reader->trace_mutex);
        text += reader->exchange.Text("velmora_gateway_exchange_seconds",
                                      "reader=\"" + LabelValue(reader->config.name) + "\"");
    }
    family("velmora_gateway_events_total", "counter", "Events the gateway has produced.");
    // Ids do not start at 1, so the count is taken from the first: first 5001 and last 5007 make
    // 7, and before any event 5000 - 5000 makes 0.
    text += "velmora_gateway_events_total " +
            std::to_string(ring_.LastId() - (ring_.FirstId() - 1)) + "\n";
    family("velmora_gateway_events_dropped_total", "counter",
           "Events that event-stream clients lost because they fell behind the ring.");
    text += "velmora_gateway_events_dropped_total " + std::to_string(dropped_.load()) + "\n";
    family("velmora_gateway_event_clients", "gauge", "Event-stream clients connected now.");
    text += "velmora_gateway_event_clients " + std::to_string(clients_.load()) + "\n";
    for (const auto& source : metric_sources_)
        text += source();
    return text;
}

}  // namespace velmora::gateway
