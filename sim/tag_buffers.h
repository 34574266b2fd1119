// The reader's two tag stores:
// - the Gen2 buffer that buffered inventories (0x18) fill and 0x72 / 0x74 / 0x73 read,
//   count and empty; one record per distinct tag;
// - the tag-information buffer that active-mode rounds fill and 0x43 / 0x44 read and empty.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/bytes.h"

namespace velmora::sim {

class Gen2Buffer {
  public:
    explicit Gen2Buffer(std::size_t capacity = 1000) : capacity_(capacity) {}
    // Adds a record unless one with the same key is there; false when it was not added.
    bool Add(const Bytes& key, const Bytes& record);
    void Clear();
    std::size_t count() const { return records_.size(); }
    const std::vector<Bytes>& records() const { return records_; }

  private:
    std::size_t capacity_;
    std::vector<Bytes> keys_;
    std::vector<Bytes> records_;
};

struct TagInfoRecord {
    std::uint8_t tag_kind = 1;  // 1 Gen2, 2 ISO 18000-6B
    std::uint8_t antenna = 1;
    std::array<std::uint8_t, 6> last_seen{};  // the real-time clock's six bytes
    std::uint8_t rssi = 0;
    std::uint16_t read_count = 0;
    Bytes id;  // EPC or UID

    // 11 leading bytes, the length byte and the id: the record the 0x43 frames carry.
    Bytes Encode() const;
};

class TagInfoBuffer {
  public:
    explicit TagInfoBuffer(std::size_t capacity = 1000) : capacity_(capacity) {}
    // Records one sighting: a new record, or the existing one's count, time and RSSI. Returns
    // the record as it now stands.
    TagInfoRecord Record(std::uint8_t tag_kind, const Bytes& id, std::uint8_t antenna,
                         std::uint8_t rssi, const std::array<std::uint8_t, 6>& when);
    void Clear() { records_.clear(); }
    const std::vector<TagInfoRecord>& records() const { return records_; }

  private:
    std::size_t capacity_;
    std::vector<TagInfoRecord> records_;
};

}  // namespace velmora::sim
