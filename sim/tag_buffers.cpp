/*
 * Two buffers of limited capacity that treat a repeated tag differently: Gen2Buffer keeps the
 * first record and refuses the next, TagInfoBuffer updates its record and counts the read.
 * Gen2Buffer's keys and records grow and empty together, so an index means the same tag in both.
 */
#include "sim/tag_buffers.h"

#include <algorithm>

namespace velmora::sim {

bool Gen2Buffer::Add(const Bytes& key, const Bytes& record) {
    if (records_.size() >= capacity_) return false;
    if (std::find(keys_.begin(), keys_.end(), key) != keys_.end()) return false;
    keys_.push_back(key);
    records_.push_back(record);
    return true;
}

void Gen2Buffer::Clear() {
    keys_.clear();
    records_.clear();
}

Bytes TagInfoRecord::Encode() const {
    Bytes out;
    out.push_back(tag_kind);
    out.push_back(antenna);
    out.insert(out.end(), last_seen.begin(), last_seen.end());
    out.push_back(rssi);
    AppendBigEndian16(out, read_count);
    out.push_back(static_cast<std::uint8_t>(id.size()));
    out.insert(out.end(), id.begin(), id.end());
    return out;
}

TagInfoRecord TagInfoBuffer::Record(std::uint8_t tag_kind, const Bytes& id, std::uint8_t antenna,
                                    std::uint8_t rssi, const std::array<std::uint8_t, 6>& when) {
    for (TagInfoRecord& record : records_) {
        if (record.tag_kind == tag_kind && record.id == id) {
            // Stops at 65535 because Encode writes the count in two bytes; the other fields still
            // follow the latest read.
            if (record.read_count < 0xFFFF) ++record.read_count;
            record.last_seen = when;
            record.rssi = rssi;
            record.antenna = antenna;
            return record;
        }
    }
    TagInfoRecord record;
    record.tag_kind = tag_kind;
    record.antenna = antenna;
    record.last_seen = when;
    record.rssi = rssi;
    record.read_count = 1;
    record.id = id;
    // When the buffer is full a new tag is returned but not stored, so its next sighting starts at
    // 1 again.
    if (records_.size() < capacity_) records_.push_back(record);
    return record;
}

}  // namespace velmora::sim
