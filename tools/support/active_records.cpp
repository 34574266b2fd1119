/*
 * Cuts active-mode frames out of a byte stream that may arrive in arbitrary pieces. Feed appends
 * the new bytes to those left from earlier calls, tests each position for a whole frame with a
 * good CRC, and has Decode turn it into a record. An unfinished tail stays in pending_ for the
 * next call.
 */
#include "support/active_records.h"

#include <velmora.h>

#include <cstdio>

namespace velmora::tool {
namespace {

constexpr std::uint8_t kActiveReCmd = 0xEE;
constexpr std::size_t kHeader = 4;        // Len, Adr, reCmd, Status
constexpr std::size_t kRecordFixed = 12;  // the record's bytes before the ID

// length counts the whole frame and must be at least 6, or the subtraction wraps; Feed checks this
// first.
bool Decode(const Bytes& frame, std::size_t length, ActiveRecord& record) {
    const std::size_t data = length - kHeader - 2;
    if (frame[2] != kActiveReCmd || frame[3] != 0x00 || data < kRecordFixed) return false;
    const std::uint8_t* r = frame.data() + kHeader;
    // A 12-byte ID needs 24 data bytes, hence a 30-byte frame whose Len byte is 29.
    if (kRecordFixed + r[11] > data) return false;
    record.kind = r[0];
    record.antenna = r[1];
    char clock[32];
    std::snprintf(clock, sizeof clock, "%04d-%02d-%02dT%02d:%02d:%02d", 2000 + r[2], r[3], r[4],
                  r[5], r[6], r[7]);
    record.reader_clock = clock;
    record.rssi = r[8];
    record.read_count = r[9] << 8 | r[10];
    record.id.assign(r + kRecordFixed, r + kRecordFixed + r[11]);
    return true;
}

}  // namespace

std::vector<ActiveRecord> ActiveStream::Feed(const std::uint8_t* data, std::size_t count) {
    pending_.insert(pending_.end(), data, data + count);
    std::vector<ActiveRecord> records;
    std::size_t at = 0;
    while (pending_.size() - at >= kHeader + 2) {
        // Len does not count itself.
        const std::size_t length = pending_[at] + 1u;
        if (length < kHeader + 2) {  // no frame starts here
            ++at;
            ++dropped_;
            continue;
        }
        if (pending_.size() - at < length) break;  // the rest comes later
        // CheckCRC writes its residue behind the frame: two bytes of room.
        Bytes frame(pending_.begin() + static_cast<std::ptrdiff_t>(at),
                    pending_.begin() + static_cast<std::ptrdiff_t>(at + length));
        frame.resize(length + 2);
        ActiveRecord record;
        if (CheckCRC(frame.data(), static_cast<int>(length)) == 0 &&
            Decode(frame, length, record)) {
            records.push_back(std::move(record));
            at += length;
        } else {
            // Skipping one byte, not the whole length, still finds a good frame that starts inside
            // a false one.
            ++at;  // resynchronise one byte further on
            ++dropped_;
        }
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return records;
}

}  // namespace velmora::tool
