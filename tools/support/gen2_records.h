// The tag data of a Gen2 inventory answer, as the reader lays it out: one record per tag,
//   L (1 byte: number of ID bytes), ID (L bytes: the EPC, or the TID words asked for), RSSI (1)
// back to back over all frames of the answer. The frame byte of the answer is the antenna mask
// scanned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/hex.h"

namespace velmora::tool {

struct Gen2Read {
    Bytes id;
    int rssi = 0;
    std::uint8_t antenna_mask = 0;  // the frame byte of the frame the record came in
};

// The records in `data`; a record that runs past the end is dropped.
std::vector<Gen2Read> DecodeGen2Records(const std::uint8_t* data, std::size_t length);

// ISO 18000-6B group-select answer: 8-byte UIDs back to back.
std::vector<Bytes> DecodeUids(const std::uint8_t* data, std::size_t count);

}  // namespace velmora::tool
