// What the gateway needs of one reader, in the gateway's own terms. The one implementation
// that talks to real readers (velmora_reader_port.cpp) sits on the reader API; the tests give
// the gateway a scripted field instead. Failures throw ReaderFailure with the reader API's
// error kind, so that the HTTP layer can name it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::gateway {

using Bytes = std::vector<std::uint8_t>;

// A failing reader call: `kind` is the reader API's error kind by name ("no_answer", "tag",
// "no_tag", "link_closed", ...); `message` says what happened and what to try.
class ReaderFailure : public std::runtime_error {
  public:
    ReaderFailure(std::string kind, const std::string& message, int tag_error = -1,
                  int reader_status = -1)
        : std::runtime_error(message),
          kind_(std::move(kind)),
          tag_error_(tag_error),
          reader_status_(reader_status) {}
    const std::string& kind() const { return kind_; }
    int tag_error() const { return tag_error_; }
    int reader_status() const { return reader_status_; }

  private:
    std::string kind_;
    int tag_error_;
    int reader_status_;
};

struct ReaderInfo {
    int address = 0;
    std::string firmware;  // "major.minor"
    int reader_type = 0;
    int protocols = 0;  // bit 0 ISO 18000-6B, bit 1 Gen2
    int region = 0;
    int lowest_channel = 0;
    int highest_channel = 0;
    int power_dbm = 0;
    int antenna_mask = 0;
    int beep = 0;
    int scan_time_ms = 0;
    std::uint32_t baud = 0;
};

// How the gateway inventories one reader continuously.
struct InventorySettings {
    int q = 4;
    int session = 0;
    int target = 0;
    int antenna_mask = 0;  // 0: the reader's own setting
    int scan_time_ms = 0;  // 0: the reader's own setting
    int interval_ms = 0;   // pause between rounds
    int gone_after_ms = 3000;
    bool fast = false;
};

struct TagRead {
    std::string epc;  // upper-case hex
    int rssi = 0;
    int antenna = 0;
    std::int64_t time_ms = 0;  // when the read arrived, ms since 1970 UTC
};

// The watch's record of one tag after an event.
struct TagEntry {
    std::int64_t first_seen_ms = 0;
    std::int64_t last_seen_ms = 0;
    std::uint64_t count = 0;  // reads
    int peak_rssi = 0;
    std::uint32_t antennas = 0;  // bit n-1: seen on antenna n
    bool present = true;
};

// What a running watch reports.
struct WatchEvent {
    enum class Type {
        Appeared,
        Seen,
        Gone,
        Connected,
        Lost,
        Reconnecting,
        Reconnected,
        Error,
        Round,
        Stopped
    };
    Type type = Type::Seen;
    std::int64_t time_ms = 0;
    TagRead tag;                // tag events: this read (Gone: the last read)
    TagEntry entry;             // tag events
    std::string error;          // Lost, Error, Stopped: the error kind by name ("" for none)
    std::uint32_t attempt = 0;  // Reconnecting
};

struct Mask {
    int bank = 1;
    int bit_address = 0x20;
    int bit_length = 0;
    Bytes bytes;
};

// Which tag an access names.
struct Selector {
    enum class Kind { Epc, Mask, Any };
    Kind kind = Kind::Any;
    Bytes epc;
    Mask mask;
};

// The watch's counters.
struct WatchCounters {
    std::uint64_t rounds = 0;
    std::uint64_t failed_rounds = 0;
    std::uint64_t reconnects = 0;
};

// One frame of the trace: direction 0 sent, 1 received.
using TraceFn =
    std::function<void(int direction, const std::uint8_t* bytes, std::size_t count, bool masked)>;
using WatchFn = std::function<void(const WatchEvent&)>;

class ReaderPort {
  public:
    virtual ~ReaderPort() = default;

    virtual ReaderInfo Info() = 0;
    virtual void SetPower(int dbm) = 0;
    virtual void SetRegion(int region, int lowest_channel, int highest_channel) = 0;
    virtual void SetScanTime(int milliseconds) = 0;
    virtual void SetAntennas(int mask) = 0;
    virtual void SetBeep(bool on) = 0;

    // Starts continuous inventory with reconnect; events arrive on the watch's own thread.
    virtual void StartWatch(const InventorySettings& settings, WatchFn on_event) = 0;
    // Stops it and waits until no more events come.
    virtual void StopWatch() = 0;
    // Totals since the port was opened, over every watch it has run: they never go back.
    virtual WatchCounters Counters() = 0;

    virtual Bytes Read(const Selector& tag, int bank, int word_address, int word_count,
                       std::uint32_t password) = 0;
    virtual void Write(const Selector& tag, int bank, int word_address, const Bytes& data,
                       std::uint32_t password) = 0;
    virtual void WriteEpc(const Selector& tag, const Bytes& epc, std::uint32_t password) = 0;
    virtual void Lock(const Selector& tag, int area, int action, std::uint32_t password) = 0;
    virtual void Kill(const Selector& tag, std::uint32_t kill_password) = 0;

    // Frames sent and received from now on (nullptr: none).
    virtual void SetTrace(TraceFn trace) = 0;
};

// What a reader's settings take, as the reader API states it (the API's checks and the
// console's fields take them from here).
struct ReaderLimits {
    int power_min_dbm = 0, power_max_dbm = 0;
    int scan_time_min_ms = 0, scan_time_max_ms = 0;
    int region_min = 0, region_max = 0;
};
const ReaderLimits& Limits();
// The channels a region has (0 for a region that is not known).
int RegionChannels(int region);

// Why the text is not a reader URI ("" when it is one); nothing is opened.
std::string ReaderUriProblem(const std::string& uri);

// Opens the reader a URI names; throws ReaderFailure.
using ReaderOpener = std::function<std::unique_ptr<ReaderPort>(const std::string& uri)>;

// Opens readers through the reader API (velmora_open).
ReaderOpener VelmoraReaderOpener();

}  // namespace velmora::gateway
