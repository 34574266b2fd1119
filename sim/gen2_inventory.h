// A Gen2 inventory round as the inventory commands (0x01, 0x00, 0x0F), the buffered inventory
// (0x18) and active mode run it, and the record each tag found contributes:
//   L (1 byte: number of ID bytes), ID (L bytes: the EPC, or the TID words asked for),
//   RSSI (1 byte).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/bytes.h"
#include "sim/gen2_anticollision.h"
#include "sim/reader_state.h"
#include "sim/tag_mask.h"

namespace velmora::sim {

// Inventory request Data: leading bytes (the Q the round starts at, low 4 bits; the session,
// 0-3, others count as 0), then an optional mask block, an optional two-byte block (TID word
// address, TID word count: the records carry those TID words instead of the EPC) and an
// optional three-byte block (target: bit 0, A or B; antenna mask: 0 = the antenna multiplexing
// setting; scan time: the round's limit, 0 = the reader's). The blocks are told apart by the Data
// length; 5 bytes behind the leading bytes are read as the two-byte and three-byte blocks, never as
// a mask of 1 to 8 bits alone.
struct InventoryRequest {
    std::uint8_t q = 0;
    std::uint8_t session = 0;
    std::optional<TagMask> mask;
    std::optional<std::array<std::uint8_t, 2>> tid;
    std::optional<std::array<std::uint8_t, 3>> extra;
};

std::optional<InventoryRequest> ParseInventoryRequest(ByteView data);

struct InventoryRound {
    std::uint8_t antenna_mask = 0;
    std::vector<Bytes> records;
    std::vector<Gen2Tag*> tags;
    // A timed round (ReaderOptions::timed_inventory): the antennas are scanned one after
    // another, a tag is reported once per antenna that read it, and each read has its antenna,
    // its RSSI (in the record) and the moment it completed (sim/inventory_timing.h).
    bool timed = false;
    std::vector<std::uint8_t> antennas;  // antenna number (1 to 8) of each record
    std::vector<Microseconds> read_at;   // from the start of the round
    Microseconds duration{0};
    SlotCounts slots;  // the anti-collision's slots, all antennas together
};

// One round at `now`, by Gen2's anti-collision (sim/gen2_anticollision.h): the request's Q
// starts it, its session and target (three-byte block byte 0: 0 A, 1 B) pick the tags that take
// part. The limit is the request's scan time (three-byte block, 100 ms units), else the
// reader's; 0 counts as 1. At memory speed the enabled antennas count as one, the records come
// in the field's order, and nothing waits.
InventoryRound RunGen2Inventory(ReaderState& state, const InventoryRequest& request, TimePoint now);

// The record of one tag; nothing when the TID words asked for are not there.
std::optional<Bytes> Gen2Record(const Gen2Tag& tag,
                                const std::optional<std::array<std::uint8_t, 2>>& tid);

// Groups records so that each group's bytes fit `capacity` bytes.
std::vector<std::vector<Bytes>> PackRecords(const std::vector<Bytes>& records,
                                            std::size_t capacity);

}  // namespace velmora::sim
