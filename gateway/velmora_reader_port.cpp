// The gateway's one use of the reader API (<velmora/reader.h>): a ReaderPort over a
// velmora_reader handle and its watch.
#include <velmora/reader.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "gateway/hex.h"
#include "gateway/reader_port.h"

namespace velmora::gateway {
namespace {

// These names become the kind of a ReaderFailure and the error text of a WatchEvent, where the
// empty string stands for no error. A status without a case of its own becomes "unknown" instead
// of failing.
const char* KindName(int status) {
    switch (status) {
        case VELMORA_SUCCESS:
            return "";
        case VELMORA_ERROR_NO_ANSWER:
            return "no_answer";
        case VELMORA_ERROR_INCOMPLETE:
            return "incomplete";
        case VELMORA_ERROR_CRC:
            return "crc";
        case VELMORA_ERROR_COMMAND_MISMATCH:
            return "command_mismatch";
        case VELMORA_ERROR_READER_STATUS:
            return "reader_status";
        case VELMORA_ERROR_TAG:
            return "tag";
        case VELMORA_ERROR_NO_TAG:
            return "no_tag";
        case VELMORA_ERROR_PARAMETER:
            return "parameter";
        case VELMORA_ERROR_URI:
            return "uri";
        case VELMORA_ERROR_LINK_CLOSED:
            return "link_closed";
        case VELMORA_ERROR_BUSY:
            return "busy";
        case VELMORA_ERROR_NOT_FOUND:
            return "not_found";
        case VELMORA_ERROR_PERMISSION:
            return "permission";
        case VELMORA_ERROR_UNSUPPORTED:
            return "unsupported";
        case VELMORA_ERROR_BUFFER_TOO_SMALL:
            return "buffer_too_small";
        case VELMORA_ERROR_STOPPED:
            return "stopped";
        case VELMORA_ERROR_NO_MEMORY:
            return "no_memory";
        case VELMORA_ERROR_TIMEOUT:
            return "timeout";
        default:
            return "unknown";
    }
}

// The message as a user of the gateway reads it: without the name of the C function that the
// reader API puts first for a refused argument ("velmora_set_power: 0 to 30 dBm") and without
// the command code it puts before a failed exchange ("command 0x02: ").
std::string UserMessage(std::string message) {
    if (message.rfind("velmora_", 0) == 0) {
        // The space in ": " is itself a separator, so the search stops at colon + 1 at the latest,
        // and a position past the colon proves that a single word precedes it. In
        // "velmora_set_power: 0 to 30 dBm" the colon is at 17 and the first space at 18, so 19
        // characters go and "0 to 30 dBm" remains. Were there a space before the colon, the text
        // would stay whole.
        const std::size_t colon = message.find(": ");
        if (colon != std::string::npos && message.find_first_of(" ,;") > colon) {
            message.erase(0, colon + 2);  // one word before the colon: the function's name
        }
    }
    // "command 0x02: " is 14 characters, with the two digits at 10 and 11 and ": " at 12.
    // Requiring more than 14 keeps a message that would otherwise become empty.
    if (message.rfind("command 0x", 0) == 0 && message.size() > 14 &&
        message.compare(12, 2, ": ") == 0) {
        message.erase(0, 14);
    }
    return message;
}

// Turns a library status into a ReaderFailure and never returns. When the detail has no text, the
// library's general text for the status is used.
[[noreturn]] void Fail(int status, const velmora_error_detail& detail) {
    std::string message = detail.message[0] != '\0' ? detail.message : velmora_strerror(status);
    throw ReaderFailure(KindName(status), UserMessage(std::move(message)), detail.tag_error,
                        detail.reader_status);
}

// Copies everything out of the library's struct, so the result does not depend on how long the tag
// pointer stays valid. The hex text is the EPC that TagTable uses as its key.
TagRead ToRead(const velmora_tag& tag) {
    TagRead read;
    read.epc = Hex(tag.id, tag.id_length);
    read.rssi = tag.rssi;
    read.antenna = tag.antenna;
    read.time_ms = tag.time_ms;
    return read;
}

TagEntry ToEntry(const velmora_tag_entry& entry) {
    TagEntry out;
    out.first_seen_ms = entry.first_seen_ms;
    out.last_seen_ms = entry.last_seen_ms;
    out.count = entry.count;
    out.peak_rssi = entry.peak_rssi;
    out.antennas = entry.antennas;
    out.present = entry.present != 0;
    return out;
}

velmora_mask ToMask(const Mask& mask) {
    velmora_mask out{};
    out.bank = static_cast<std::uint8_t>(mask.bank);
    // The casts keep only the low bits, so the values must already fit their fields: a bit_length
    // of 256 would arrive as 0.
    out.bit_address = static_cast<std::uint16_t>(mask.bit_address);
    out.bit_length = static_cast<std::uint8_t>(mask.bit_length);
    // Copies no more than the destination holds; bytes beyond a shorter mask stay zero from the
    // initialisation.
    std::copy_n(mask.bytes.begin(), std::min(mask.bytes.size(), sizeof out.bytes), out.bytes);
    return out;
}

velmora_selector ToSelector(const Selector& tag) {
    velmora_selector out{};
    switch (tag.kind) {
        case Selector::Kind::Epc:
            out.kind = VELMORA_SELECT_EPC;
            // The length is capped first and the copy follows the capped value, so the two agree:
            // 12 bytes give epc_length 12, and 70 give 62.
            out.epc_length = static_cast<std::uint8_t>(std::min<std::size_t>(tag.epc.size(), 62));
            std::copy_n(tag.epc.begin(), out.epc_length, out.epc);
            break;
        case Selector::Kind::Mask:
            out.kind = VELMORA_SELECT_MASK;
            out.mask = ToMask(tag.mask);
            break;
        case Selector::Kind::Any:
            out.kind = VELMORA_SELECT_ANY;
            break;
    }
    return out;
}

WatchEvent::Type ToType(int type) {
    switch (type) {
        case VELMORA_EVENT_APPEARED:
            return WatchEvent::Type::Appeared;
        case VELMORA_EVENT_SEEN:
            return WatchEvent::Type::Seen;
        case VELMORA_EVENT_GONE:
            return WatchEvent::Type::Gone;
        case VELMORA_EVENT_CONNECTED:
            return WatchEvent::Type::Connected;
        case VELMORA_EVENT_LOST:
            return WatchEvent::Type::Lost;
        case VELMORA_EVENT_RECONNECTING:
            return WatchEvent::Type::Reconnecting;
        case VELMORA_EVENT_RECONNECTED:
            return WatchEvent::Type::Reconnected;
        case VELMORA_EVENT_ROUND:
            return WatchEvent::Type::Round;
        case VELMORA_EVENT_STOPPED:
            return WatchEvent::Type::Stopped;
        // An event code without a case above is reported as Error, so the caller still receives an
        // event for it.
        default:
            return WatchEvent::Type::Error;
    }
}

// Owns one open reader handle and at most one watch on it. Commands go to the library directly and
// pass their status to Check, which throws on failure. Events and trace data come back through the
// static functions OnEvent and OnTrace, which receive this object as their user pointer, so it
// must stay at its address while either is registered.
class VelmoraReaderPort final : public ReaderPort {
  public:
    // Takes over the handle, which the destructor closes.
    explicit VelmoraReaderPort(velmora_reader* reader) : reader_(reader) {}
    ~VelmoraReaderPort() override {
        // The watch works on the reader handle, so it has to end before the handle is closed. The
        // members are destroyed only after this body, so on_event_ and trace_ still exist if a
        // callback runs during these calls.
        StopWatch();
        velmora_close(reader_);
    }

    ReaderInfo Info() override {
        velmora_reader_info info{};
        Check(velmora_get_info(reader_, &info));
        ReaderInfo out;
        out.address = info.address;
        out.firmware =
            std::to_string(info.firmware_major) + "." + std::to_string(info.firmware_minor);
        out.reader_type = info.reader_type;
        out.protocols = info.protocols;
        out.region = info.region;
        out.lowest_channel = info.lowest_channel;
        out.highest_channel = info.highest_channel;
        out.power_dbm = info.power_dbm;
        out.antenna_mask = info.antenna_mask;
        out.beep = info.beep;
        out.scan_time_ms = info.scan_time_ms;
        out.baud = info.baud;
        return out;
    }
    void SetPower(int dbm) override { Check(velmora_set_power(reader_, dbm)); }
    void SetRegion(int region, int lowest, int highest) override {
        Check(velmora_set_region(reader_, region, lowest, highest));
    }
    void SetScanTime(int milliseconds) override {
        Check(velmora_set_scan_time(reader_, static_cast<std::uint32_t>(milliseconds)));
    }
    void SetAntennas(int mask) override {
        Check(velmora_set_antennas(reader_, static_cast<std::uint8_t>(mask)));
    }
    void SetBeep(bool on) override { Check(velmora_set_beep(reader_, on ? 1 : 0)); }

    void StartWatch(const InventorySettings& settings, WatchFn on_event) override {
        // Called before the lock is taken because StopWatch locks the same mutex, which is not
        // recursive. It also ends the callbacks of the old watch before on_event_ is replaced.
        StopWatch();
        const std::lock_guard lock(watch_mutex_);
        // Set before the watch starts, since an event may arrive at once and OnEvent reads this
        // member without a lock.
        on_event_ = std::move(on_event);
        velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
        options.inventory.q = static_cast<std::uint8_t>(settings.q);
        options.inventory.session = static_cast<std::uint8_t>(settings.session);
        options.inventory.target = static_cast<std::uint8_t>(settings.target);
        options.inventory.antenna_mask = static_cast<std::uint8_t>(settings.antenna_mask);
        options.inventory.scan_time_ms = static_cast<std::uint32_t>(settings.scan_time_ms);
        options.inventory.fast = settings.fast ? 1 : 0;
        options.interval_ms = static_cast<std::uint32_t>(settings.interval_ms);
        options.gone_after_ms = static_cast<std::uint32_t>(settings.gone_after_ms);
        // Seen events carry the new times, counts and signal strength of tags that remain in the
        // field; without them, a table fed by this watch would not refresh between a tag's
        // appearance and its departure.
        options.report_seen = 1;
        options.report_rounds = 1;    // the outputs that batch a round's events need its end
        options.reconnect_limit = 0;  // the gateway keeps trying for as long as it runs
        Check(velmora_watch_start(reader_, &options, &VelmoraReaderPort::OnEvent, this, &watch_));
    }
    // Never called from the watch's own callback (velmora_watch_stop waits for the watch).
    void StopWatch() override {
        // The mutex stays held while velmora_watch_stop waits for the watch, so an event callback
        // must not call anything that needs it, Counters included: each would wait for the other.
        const std::lock_guard lock(watch_mutex_);
        if (watch_ == nullptr) return;
        velmora_watch_stop(watch_);  // waits for the exchange in flight
        // Its counts stay in the totals: counters never go back when a watch is replaced.
        const WatchCounters last = CountersOf(watch_);
        // The counts are read after the stop, so the last round is in them, and before the free,
        // which ends the handle's life. With 10 rounds banked and 4 in this watch, the bank
        // becomes 14, and the next watch adds to that from zero.
        banked_.rounds += last.rounds;
        banked_.failed_rounds += last.failed_rounds;
        banked_.reconnects += last.reconnects;
        velmora_watch_free(watch_);
        // Null means no watch: a repeated StopWatch returns early, and Counters then reads the
        // bank alone.
        watch_ = nullptr;
    }
    // Totals over every watch this port has run.
    WatchCounters Counters() override {
        const std::lock_guard lock(watch_mutex_);  // the watch is not freed meanwhile
        // Works on a copy. Adding the running counts to banked_ itself would count them again on
        // the next call and once more at the stop.
        WatchCounters counters = banked_;
        if (watch_ != nullptr) {
            const WatchCounters running = CountersOf(watch_);
            counters.rounds += running.rounds;
            counters.failed_rounds += running.failed_rounds;
            counters.reconnects += running.reconnects;
        }
        return counters;
    }

    Bytes Read(const Selector& tag, int bank, int word_address, int word_count,
               std::uint32_t password) override {
        const velmora_selector selector = ToSelector(tag);
        // Sized at two bytes per word plus 512 spare: 4 words give 520 bytes, and a count of 0 or
        // less still gives 514, so data() always points at real storage.
        Bytes data(static_cast<std::size_t>(std::max(word_count, 1)) * 2 + 512);
        std::size_t length = 0;
        Check(velmora_read(reader_, &selector, bank, static_cast<std::uint32_t>(word_address),
                           static_cast<std::uint32_t>(word_count), password, data.data(),
                           data.size(), &length));
        // Cuts the buffer to the length the library reported; the min keeps a larger report from
        // growing it with zeros that were never read.
        data.resize(std::min(length, data.size()));
        return data;
    }
    // word_address counts words, while the size handed to the library counts bytes.
    void Write(const Selector& tag, int bank, int word_address, const Bytes& data,
               std::uint32_t password) override {
        const velmora_selector selector = ToSelector(tag);
        Check(velmora_write(reader_, &selector, bank, static_cast<std::uint32_t>(word_address),
                            data.data(), data.size(), password));
    }
    // `tag` selects the tag to rewrite and `epc` is its new content, so a selector by the old EPC
    // no longer fits once this has succeeded.
    void WriteEpc(const Selector& tag, const Bytes& epc, std::uint32_t password) override {
        const velmora_selector selector = ToSelector(tag);
        Check(velmora_write_epc(reader_, &selector, epc.data(), epc.size(), password));
    }
    void Lock(const Selector& tag, int area, int action, std::uint32_t password) override {
        const velmora_selector selector = ToSelector(tag);
        Check(velmora_lock(reader_, &selector, area, action, password));
    }
    // Killing is permanent: a killed tag does not answer again.
    void Kill(const Selector& tag, std::uint32_t kill_password) override {
        const velmora_selector selector = ToSelector(tag);
        Check(velmora_kill(reader_, &selector, kill_password));
    }

    void SetTrace(TraceFn trace) override {
        // Taken before the move, after which `trace` no longer tells whether a function was given.
        const bool on = static_cast<bool>(trace);
        {
            // The lock covers only the swap. Holding it across velmora_set_trace could block
            // against an OnTrace call that is waiting for the same mutex. When tracing is turned
            // off, a late OnTrace finds trace_ empty and does nothing.
            const std::lock_guard lock(trace_mutex_);
            trace_ = std::move(trace);
        }
        Check(velmora_set_trace(reader_, on ? &VelmoraReaderPort::OnTrace : nullptr, this));
    }

  private:
    // The caller holds watch_mutex_, so StopWatch cannot free the watch during the read.
    static WatchCounters CountersOf(velmora_watch* watch) {
        WatchCounters counters;
        velmora_watch_counters(watch, &counters.rounds, &counters.failed_rounds,
                               &counters.reconnects);
        return counters;
    }
    // Every command on an open reader reports failure through here. The detail is fetched from the
    // reader handle, so no other library call belongs between the failed one and this.
    void Check(int status) {
        if (status == VELMORA_SUCCESS) return;
        velmora_error_detail detail{};
        velmora_last_error(reader_, &detail);
        Fail(status, detail);
    }

    // Takes no lock: StopWatch holds watch_mutex_ while it waits for the watch, so locking here
    // could block both for good. Reading on_event_ is in order because StartWatch stops the
    // running watch before replacing it.
    static void OnEvent(void* user, const velmora_event* event) {
        auto* self = static_cast<VelmoraReaderPort*>(user);
        WatchEvent out;
        out.type = ToType(event->type);
        out.time_ms = event->time_ms;
        // Events that concern no tag leave these pointers null, and the default tag and entry
        // remain in place.
        if (event->tag != nullptr) out.tag = ToRead(*event->tag);
        if (event->entry != nullptr) out.entry = ToEntry(*event->entry);
        out.error = KindName(event->error);
        out.attempt = event->attempt;
        // The function must not throw, as the exception would unwind through the library that made
        // this call.
        self->on_event_(out);
    }
    static void OnTrace(void* user, int direction, const std::uint8_t* bytes, std::size_t count,
                        int masked) {
        auto* self = static_cast<VelmoraReaderPort*>(user);
        // Held while the trace function runs, so once SetTrace has swapped it the old function is
        // no longer running. For the same reason a trace function must not call SetTrace, which
        // would lock this mutex a second time on the same thread.
        const std::lock_guard lock(self->trace_mutex_);
        if (self->trace_) self->trace_(direction, bytes, count, masked != 0);
    }

    velmora_reader* reader_;
    std::mutex watch_mutex_;  // watch_ and on_event_
    velmora_watch* watch_ = nullptr;
    WatchCounters banked_;  // of the watches stopped so far
    WatchFn on_event_;
    // Separate from watch_mutex_, so that OnTrace can proceed while StopWatch holds that one and
    // waits for an exchange to finish.
    std::mutex trace_mutex_;
    TraceFn trace_;
};

}  // namespace

const ReaderLimits& Limits() {
    // Built on the first call, which the language makes thread-safe, and valid until the program
    // ends, so callers may keep the reference.
    static const ReaderLimits kLimits{VELMORA_POWER_MIN_DBM,    VELMORA_POWER_MAX_DBM,
                                      VELMORA_SCAN_TIME_MIN_MS, VELMORA_SCAN_TIME_MAX_MS,
                                      VELMORA_REGION_MIN,       VELMORA_REGION_MAX};
    return kLimits;
}

int RegionChannels(int region) {
    double mhz[64];
    std::size_t count = 0;
    // A region the library refuses yields 0, so callers can read 0 as having no channels. The
    // frequencies themselves are discarded.
    if (velmora_frequencies(region, mhz, 64, &count) != VELMORA_SUCCESS) return 0;
    return static_cast<int>(count);
}

// An empty result means the URI was accepted. A refusal always has text, because a fixed phrase
// replaces an empty message.
std::string ReaderUriProblem(const std::string& uri) {
    velmora_error_detail detail{};
    if (velmora_check_uri(uri.c_str(), &detail) == VELMORA_SUCCESS) return "";
    return detail.message[0] != '\0' ? detail.message : "not a reader URI";
}

ReaderOpener VelmoraReaderOpener() {
    return [](const std::string& uri) -> std::unique_ptr<ReaderPort> {
        velmora_reader* reader = nullptr;
        velmora_error_detail detail{};
        // No reader handle exists yet to ask for its last error, so the open fills `detail` itself
        // and a failure goes straight to Fail instead of through Check.
        const int status = velmora_open(uri.c_str(), &reader, &detail);
        if (status != VELMORA_SUCCESS) Fail(status, detail);
        return std::make_unique<VelmoraReaderPort>(reader);
    };
}

}  // namespace velmora::gateway
