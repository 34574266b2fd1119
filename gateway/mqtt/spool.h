// The MQTT output's spool: gateway events in the shared spool on disk (gateway/spool/), one
// record each, keyed by the reader: u64 event id | u64 sequence | i64 time_ms | u16 + type |
// the JSON (little-endian). Its records carry the magic "VMQ2".
#pragma once

#include <optional>

#include "gateway/event.h"
#include "gateway/spool/spool.h"

namespace velmora::gateway::mqtt {

using spool::SpoolError;

inline constexpr std::uint32_t kSpoolMagic = spool::Magic("VMQ2");

spool::Record EventRecord(const Event& event);
std::optional<Event> RecordEvent(const spool::Record& record);

class Spool {
  public:
    // Throws SpoolError.
    Spool(const std::string& dir, std::uint64_t max_bytes) : spool_(dir, max_bytes, kSpoolMagic) {}

    std::uint64_t Append(const Event& event) { return spool_.Append(EventRecord(event)); }
    // The next event, in order; a record that is no event (written by something else) is
    // skipped and counted with the cut bytes.
    bool Next(Event& event, std::uint64_t& index);
    void Acknowledge(std::uint64_t index) { spool_.Acknowledge(index); }
    void Sync() { spool_.Sync(); }

    std::uint64_t Unacknowledged() const { return spool_.Unacknowledged(); }
    std::uint64_t Unsent() const { return spool_.Unsent(); }
    std::uint64_t Bytes() const { return spool_.Bytes(); }
    std::uint64_t Recovered() const { return spool_.Recovered(); }
    std::uint64_t CutBytes() const { return spool_.CutBytes() + skipped_bytes_; }
    std::uint64_t Dropped() const { return spool_.Dropped(); }

  private:
    spool::Spool spool_;
    std::uint64_t skipped_bytes_ = 0;
};

}  // namespace velmora::gateway::mqtt
