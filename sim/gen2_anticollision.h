// Gen2 anti-collision as a reader runs it on one antenna: Query, QueryRep and QueryAdjust over
// frames of 2^Q slots, with the Q that adapts to what the slots give.
//
// Every tag that takes part picks a slot of the frame at random. A slot with no reply is empty,
// one with one reply is a read (RN16, ACK, PC and EPC: the tag leaves the round), one with more
// is a collision. The reader keeps a running Q (Qfp, starting at the request's Q): an empty
// slot lowers it by kQStep, a collision raises it by kQStep (0 to 15); when round(Qfp) is no
// longer the frame's Q the reader sends QueryAdjust and the tags still unread pick again in the
// new frame. A frame that runs out starts a new Query. The antenna's inventory ends at an empty
// slot at Q 0, or at the limit (a read that would complete later is not made).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/inventory_timing.h"

namespace velmora::sim {

inline constexpr double kQStep = 0.3;

struct SlotCounts {
    std::size_t empty = 0;
    std::size_t single = 0;
    std::size_t collided = 0;
    std::size_t total() const { return empty + single + collided; }
};

struct AntennaReads {
    std::vector<std::size_t> read;      // indices of the tags (0 to n - 1), in the order read
    std::vector<Microseconds> read_at;  // when each read completed
    Microseconds end{0};                // when the inventory on this antenna ended
    SlotCounts slots;
    unsigned final_q = 0;
    bool cut = false;  // the limit ended it before every tag was read
};

// `tags` tags take part, from `begin` on (the antenna's start already spent), never past
// `limit`; `seed` decides the slots the tags pick.
AntennaReads RunAnticollision(const InventoryTiming& timing, unsigned q, std::size_t tags,
                              Microseconds begin, Microseconds limit, std::uint64_t seed);

}  // namespace velmora::sim
