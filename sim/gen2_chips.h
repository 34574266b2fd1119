// The Gen2 chips a simulated tag can be, and the TID each carries: the chip's class, maker and
// model (and, for chips with an extended TID, its header) followed by a serial number unique to
// the tag. A tag that names no chip and gives no TID is a Monza R6, the commonest chip.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/bytes.h"

namespace velmora::sim {

struct Gen2Chip {
    std::string_view name;
    std::string_view tid_prefix;  // hex: class, mask designer, model number, XTID header
    std::size_t serial_bytes;     // the serial number behind it
    bool qt = false;              // the QT work parameter commands
};

// Null for a name that is no chip of the list.
const Gen2Chip* FindGen2Chip(std::string_view name);
const Gen2Chip& DefaultGen2Chip();
// The names, for messages: "monza_r6, monza_r6p, ...".
std::string Gen2ChipNames();
// The TID of a tag of this chip; the serial number is drawn from the EPC, so the same EPC
// gets the same TID every run.
Bytes Gen2ChipTid(const Gen2Chip& chip, ByteView epc);

}  // namespace velmora::sim
