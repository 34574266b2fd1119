// The frames a reader in active mode sends unasked, picked out of the raw byte stream
// (ReadActiveModeData hands over bytes as they came, possibly parts of frames):
//   Len, Adr, reCmd 0xEE, Status 0x00, Data = one tag-information record, CRC
// and the record, as the reader lays it out:
//   0 tag kind (1 Gen2, 2 ISO 18000-6B), 1 antenna number, 2-7 the reader's clock when last
//   seen (year - 2000, month, day, hour, minute, second), 8 RSSI (raw byte), 9-10 read count
//   (high byte first), 11 L, 12... the EPC or UID (L bytes)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/hex.h"

namespace velmora::tool {

struct ActiveRecord {
    int kind = 0;  // 1 Gen2, 2 ISO 18000-6B
    int antenna = 0;
    std::string reader_clock;  // "2026-12-22T15:04:05", the reader's own (no zone)
    int rssi = 0;
    int read_count = 0;
    Bytes id;
};

class ActiveStream {
  public:
    // Takes the next bytes; returns the records of the frames they complete.
    std::vector<ActiveRecord> Feed(const std::uint8_t* data, std::size_t count);
    // Bytes dropped because they were no intact active-mode frame.
    long dropped() const { return dropped_; }

  private:
    Bytes pending_;
    long dropped_ = 0;
};

}  // namespace velmora::tool
