/*
 * Tag reads that the gateway publishes are queued here, run through the business engine on one
 * worker thread, and sent back to the gateway as business events, which return through Publish to
 * reach the EPCIS and webhook deliveries. Publish fills reads_ under reads_mutex_; Run swaps that
 * queue out, steps the engine under engine_mutex_, and passes the results to Handle with neither
 * lock held. The board and the metrics are computed when asked for, from the engine, the counters
 * and delivery snapshots. The outputs are built before the sink is registered and the worker
 * starts, and Stop joins the worker before it stops the deliveries.
 */
#include "gateway/business_output.h"

#include <chrono>

#include "gateway/business/epcis.h"
#include "gateway/business/formats.h"
#include "gateway/business/identity.h"
#include "gateway/prometheus/text.h"
#include "gateway/spool/event_record.h"

namespace velmora::gateway {
namespace {

using ojson = nlohmann::ordered_json;
// Bounds the memory of reads_ when the worker falls behind; a read beyond it displaces the oldest
// one.
constexpr std::size_t kMaxPendingReads = 200000;
constexpr std::size_t kBoardTags = 200;  // tags listed per zone (all are counted)
// Smallest gap from the end of one engine tick to the next. A read wakes the worker sooner but
// does not bring the tick forward.
constexpr auto kTick = std::chrono::milliseconds(20);

// Wall-clock time, which a clock adjustment can move backwards; Run paces its ticks by
// steady_clock, which such a step does not touch.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string IsoUtc(std::int64_t time_ms) {
    return business::TimeWithOffset(time_ms, 0);
}

using prometheus::LabelValue;

}  // namespace

// engine_ is built from the member options_, which is declared earlier and so is already
// initialised. If a secret file cannot be read, the exception leaves before AddSink and before the
// thread starts, so the gateway holds no pointer to a half-built object.
BusinessOutput::BusinessOutput(const business::Options& options, Gateway& gateway,
                               std::ostream& err)
    : options_(options), gateway_(gateway), err_(err), engine_(options_.places) {
    // Gives each type a sample of 0 from the first scrape. As long as Handle counts only these
    // types, the map's shape stays fixed and MetricsText can walk it without a lock.
    for (const std::string& type : business::kEventTypes)
        counts_[type] = 0;
    // The deliveries are given this closure over the object; outputs_ is declared after err_ and
    // log_mutex_, so the deliveries are destroyed before what Log uses.
    auto log = [this](const std::string& line) { Log(line); };
    if (!options_.epcis.delivery.url.empty()) {
        business::DeliveryOptions delivery = options_.epcis.delivery;
        std::string base = delivery.url;
        // A base ending in "/epcis//" is cut to "/epcis", so the address ends in "/epcis/capture"
        // with single slashes.
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        delivery.url = base + "/capture";
        delivery.name = "epcis";
        // Read once and captured by value, so a changed token file takes effect only when a new
        // BusinessOutput is built.
        const std::string token =
            options_.epcis.token_file.empty()
                ? ""
                : business::ReadSecretFile(options_.epcis.token_file, "epcis token_file");
        // Points into the member copy, not the constructor's argument, because the request builder
        // runs long after the constructor has returned.
        const business::BusinessOptions* places = &options_.places;
        outputs_.push_back({std::make_unique<business::Delivery>(
                                delivery,
                                [places, token](const std::vector<spool::Record>& batch) {
                                    return business::EpcisRequest(batch, *places, token, NowMs());
                                },
                                log),
                            options_.epcis.events});
    }
    for (std::size_t i = 0; i < options_.webhooks.size(); ++i) {
        const business::WebhookOptions& hook = options_.webhooks[i];
        business::DeliveryOptions delivery = hook.delivery;
        // Numbered by position from 1. The name is also a metrics label, so reordering the
        // webhooks in the configuration renames their series.
        delivery.name = "webhook " + std::to_string(i + 1);
        const std::string secret =
            business::ReadSecretFile(hook.secret_file, delivery.name + " secret_file");
        const std::string header = hook.header;
        outputs_.push_back({std::make_unique<business::Delivery>(
                                delivery,
                                [secret, header](const std::vector<spool::Record>& batch) {
                                    return business::WebhookRequest(batch, secret, header);
                                },
                                log),
                            hook.events});
    }
    // outputs_ does not change after this point, which lets Publish and MetricsText read it
    // without a lock.
    gateway.AddSink(this);
    gateway.AddMetrics([this] { return MetricsText(); });
    // Without the panel the board route answers with its empty lists; Publish makes the same test
    // and queues no reads.
    if (options_.places.Any()) gateway.AddPanel("business", [this] { return Board(); });
    // Started last, since Run uses members that must be complete by then.
    worker_ = std::thread([this] { Run(); });
}

// Destroying a joinable std::thread ends the process, so the worker has to be joined here if Stop
// was not called before.
BusinessOutput::~BusinessOutput() {
    Stop();
}

void BusinessOutput::Log(const std::string& line) {
    const std::lock_guard lock(log_mutex_);
    err_ << "velmora serve: " << line << std::endl;
}

// Works in both directions: reads go in to the engine, and business events, including those Handle
// has just emitted, go out to the outputs. The JSON of a read is only copied here and is parsed on
// the worker, which keeps the publishing thread's share small.
void BusinessOutput::Publish(const Event& event) {
    if (event.type == "appeared" || event.type == "seen") {
        if (!options_.places.Any()) return;
        {
            const std::lock_guard lock(reads_mutex_);
            // Prefers fresh reads to old ones: with 200000 waiting, the front one goes, the drop
            // counter rises by one and the size stays at the bound.
            if (reads_.size() >= kMaxPendingReads) {
                reads_.pop_front();
                ++reads_dropped_;
            }
            reads_.push_back({event.reader, event.time_ms, event.json});
        }
        // Notified after the lock is released, so the worker does not wake only to wait for the
        // mutex.
        reads_wake_.notify_one();
        return;
    }
    if (!business::IsBusinessType(event.type)) return;
    for (Output& output : outputs_) {
        // An output takes only the types it lists, so one with an empty list receives nothing.
        if (std::find(output.types.begin(), output.types.end(), event.type) == output.types.end()) {
            continue;
        }
        output.delivery->Push(spool::ToRecord(event));
    }
}

void BusinessOutput::Run() {
    std::deque<PendingRead> batch;
    std::vector<business::BusinessEvent> events;
    auto next_tick = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(reads_mutex_);
            // Times out at next_tick even when no read arrives, because the engine must also
            // notice time passing. The predicate absorbs spurious wakeups.
            reads_wake_.wait_until(lock, next_tick, [&] { return stopping_ || !reads_.empty(); });
            if (stopping_) return;
            // batch is empty here, so the swap leaves reads_ empty and holds up Publish only for a
            // moment, not for the parsing.
            batch.swap(reads_);
        }
        events.clear();
        {
            const std::lock_guard lock(engine_mutex_);
            for (const PendingRead& pending : batch) {
                // Only the read's own fields are taken; the rest of the event is not needed.
                const nlohmann::json read = nlohmann::json::parse(pending.json, nullptr, false);
                // With exceptions turned off, malformed text parses to a discarded value, which is
                // not an object, so it is skipped instead of ending the thread.
                if (!read.is_object()) continue;
                business::Read in;
                in.reader = pending.reader;
                in.time_ms = pending.time_ms;
                in.epc = read.value("epc", "");
                in.rssi = read.value("rssi", 0);
                in.antenna = read.value("antenna", 0);
                engine_.OnRead(in, events);
            }
            // Ticking after the batch lets the engine see waiting reads before it looks at the
            // clock. The next tick counts from now, not from the missed time: one due at 100 ms
            // that ends at 170 is followed by one at 190, without a burst to catch up.
            if (std::chrono::steady_clock::now() >= next_tick) {
                engine_.Tick(NowMs(), events);
                next_tick = std::chrono::steady_clock::now() + kTick;
            }
        }
        batch.clear();
        // Runs outside engine_mutex_, because Handle calls into the gateway and its sinks, and
        // Board may be waiting for that mutex.
        for (const business::BusinessEvent& event : events)
            Handle(event);
    }
}

// Turns the engine's indexes into names and emits the result. event_id depends on the place name
// among others, so renaming a door or zone changes the ids of its later events; the RSSI plays no
// part in it.
void BusinessOutput::Handle(const business::BusinessEvent& event) {
    using Kind = business::BusinessEvent::Kind;
    const business::BusinessOptions& places = options_.places;
    const business::Identity identity = business::IdentityOf(event.epc, places.digital_link_base);
    const std::string type = business::TypeName(event.kind);
    ojson fields;
    fields["epc"] = event.epc;
    fields["uri"] = identity.uri;
    if (!identity.digital_link.empty()) fields["digital_link"] = identity.digital_link;
    std::string place;
    // event.place indexes doors for these two kinds and zones for the others, so a new kind of
    // event must be put in the right branch.
    if (event.kind == Kind::Passed || event.kind == Kind::Returned) {
        place = places.doors[event.place].name;
        fields["door"] = place;
        if (event.kind == Kind::Passed) {
            fields["direction"] = event.inward ? "in" : "out";
        } else {
            fields["side"] = event.inward ? "inside" : "outside";
        }
    } else {
        place = places.zones[event.place].name;
        fields["zone"] = place;
        if (event.kind == Kind::Moved) fields["from"] = places.zones[event.from].name;
    }
    fields["antenna"] = event.antenna;
    fields["rssi"] = event.rssi;
    fields["time_ms"] = event.time_ms;
    // The same event gives the same id wherever it goes, however often it is sent.
    fields["event_id"] = business::EventId(
        type + "|" + event.epc + "|" + place + "|" + std::to_string(event.time_ms) + "|" +
        (event.inward ? "in" : "out") + "|" + event.reader + "|" + std::to_string(event.antenna));
    try {
        // Counted only after the emit has returned, so an event refused with UnknownReader is left
        // out of the total.
        gateway_.EmitDerived(event.reader, type, event.time_ms, fields);
        ++counts_[type];
    } catch (const UnknownReader&) {
        // The engine only knows the configured readers' antennas; nothing to do.
    }
}

// Holds engine_mutex_ throughout, so zones and doors show the same moment between two worker
// steps; the worker waits meanwhile, which is one reason to keep the listing bounded.
ojson BusinessOutput::Board() const {
    ojson board;
    board["zones"] = ojson::array();
    board["doors"] = ojson::array();
    const std::lock_guard lock(engine_mutex_);
    const business::BusinessOptions& places = engine_.options();
    for (std::size_t z = 0; z < places.zones.size(); ++z) {
        const auto tags = engine_.TagsIn(z);
        ojson zone;
        zone["name"] = places.zones[z].name;
        // The full number, even when the list is cut: 350 tags give a count of 350 and 200
        // entries.
        zone["count"] = tags.size();
        zone["tags"] = ojson::array();
        for (std::size_t i = 0; i < tags.size() && i < kBoardTags; ++i) {
            zone["tags"].push_back(
                {{"epc", tags[i].first},
                 {"uri", business::IdentityOf(tags[i].first, places.digital_link_base).uri},
                 {"since", IsoUtc(tags[i].second)}});
        }
        board["zones"].push_back(std::move(zone));
    }
    for (std::size_t d = 0; d < places.doors.size(); ++d) {
        ojson door;
        door["name"] = places.doors[d].name;
        door["passes"] = ojson::array();
        const auto& passes = engine_.LastPasses(d);
        // Walks backwards, so the pass stored last is listed first. passes refers into the engine
        // and is valid here only while the lock is held.
        for (auto it = passes.rbegin(); it != passes.rend(); ++it) {
            door["passes"].push_back(
                {{"epc", it->epc},
                 {"uri", business::IdentityOf(it->epc, places.digital_link_base).uri},
                 {"direction", it->inward ? "in" : "out"},
                 {"time", IsoUtc(it->time_ms)}});
        }
        board["doors"].push_back(std::move(door));
    }
    return board;
}

std::string BusinessOutput::MetricsText() const {
    std::string text;
    text += "# HELP velmora_business_events_total Business events made, by type.\n";
    text += "# TYPE velmora_business_events_total counter\n";
    for (const auto& [type, count] : counts_) {
        text += "velmora_business_events_total{type=\"" + type + "\"} " +
                std::to_string(count.load()) + "\n";
    }
    text +=
        "# HELP velmora_business_reads_dropped_total Reads the engine could not keep up with.\n";
    text += "# TYPE velmora_business_reads_dropped_total counter\n";
    text += "velmora_business_reads_dropped_total " + std::to_string(reads_dropped_.load()) + "\n";
    struct Family {
        const char* name;
        const char* type;
        const char* help;
        // Pointer to member: each row names the DeliveryStats field it prints, so another counter
        // of this type needs only a new row.
        std::uint64_t business::DeliveryStats::*value;
    };
    static const Family kFamilies[] = {
        {"velmora_business_output_delivered_total", "counter",
         "Business events the output's receiver took (2xx).", &business::DeliveryStats::delivered},
        {"velmora_business_output_failures_total", "counter",
         "Deliveries that failed (no answer, or not 2xx) and are tried again.",
         &business::DeliveryStats::failures},
        {"velmora_business_output_rejected_total", "counter",
         "Business events in batches the receiver refused as malformed.",
         &business::DeliveryStats::rejected},
        {"velmora_business_output_dropped_total", "counter",
         "Business events lost to the queue's or the spool's bound.",
         &business::DeliveryStats::dropped},
        {"velmora_business_output_waiting", "gauge",
         "Business events not delivered yet (memory, spool, in flight).",
         &business::DeliveryStats::waiting},
    };
    // One snapshot per output, taken up front, so the families of a scrape agree with each other.
    // stats[i] belongs to outputs_[i].
    std::vector<business::DeliveryStats> stats;
    for (const Output& output : outputs_)
        stats.push_back(output.delivery->Snapshot());
    // Families outside, outputs inside: the Prometheus text format wants the samples of one family
    // together.
    for (const Family& family : kFamilies) {
        if (outputs_.empty()) break;
        prometheus::AppendFamily(text, family.name, family.type, family.help);
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            const business::DeliveryOptions& o = outputs_[i].delivery->options();
            text += std::string(family.name) + "{output=\"" + LabelValue(o.name) + "\",url=\"" +
                    LabelValue(o.url) + "\"} " + std::to_string(stats[i].*family.value) + "\n";
        }
    }
    // Kept out of the table because failing is printed as 1 or 0 and not as a counter value.
    if (!outputs_.empty()) {
        text += "# HELP velmora_business_output_failing 1 while the output's receiver fails.\n";
        text += "# TYPE velmora_business_output_failing gauge\n";
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            const business::DeliveryOptions& o = outputs_[i].delivery->options();
            text += "velmora_business_output_failing{output=\"" + LabelValue(o.name) + "\",url=\"" +
                    LabelValue(o.url) + "\"} " + (stats[i].failing ? "1" : "0") + "\n";
        }
    }
    return text;
}

// Later calls return at once, so the destructor may follow an explicit Stop. The worker is joined
// first because Handle can still push events to the deliveries through Publish.
void BusinessOutput::Stop() {
    if (stopped_) return;
    stopped_ = true;
    {
        // Set under the mutex the worker waits with; otherwise the change could fall between its
        // check and its sleep, and the wakeup would be missed until the next tick.
        const std::lock_guard lock(reads_mutex_);
        stopping_ = true;
    }
    reads_wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    for (Output& output : outputs_)
        output.delivery->Stop();
}

}  // namespace velmora::gateway
