// The request Data of the Gen2 inventories that take optional blocks (Cmd 0x01, and the
// inventory into the reader's buffer, Cmd 0x18): two leading bytes, then the mask block,
// a two-byte block and a three-byte block, each present only when its flag is exactly 1.
// The library does not interpret any of these bytes.
#pragma once

#include <cstdint>

#include "gen2/tag_target.h"
#include "link/transaction.h"

namespace velmora::gen2 {

struct InventoryFields {
    std::uint8_t leadByte1;
    std::uint8_t leadByte2;
    TagMask mask;
    std::uint8_t maskFlag;
    std::uint8_t pairByte1;
    std::uint8_t pairByte2;
    std::uint8_t pairFlag;
    std::uint8_t tripleByte1;
    std::uint8_t tripleByte2;
    std::uint8_t tripleByte3;
    std::uint8_t tripleFlag;
};

// The request of these fields. Refused only when the mask block must be read from a
// null pointer.
link::Request InventoryRequest(const InventoryFields& fields) noexcept;

}  // namespace velmora::gen2
