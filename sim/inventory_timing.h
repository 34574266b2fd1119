// The times a reader's anti-collision spends, and the expected-value plan of an ISO 18000-6B
// round (a Gen2 round runs its slots one by one: sim/gen2_anticollision.h).
//
// The plan (sim/README.md, "Inventory timing"): each scanned antenna costs `start` (antenna
// switch, carrier up, Select), then frames of S = 2^Q slots (Q from the request, 0 to 15) run
// until its tags are read. With r tags left, a frame reads k = round(r (1 - 1/S)^(r - 1)) of
// them (the expected number of single-reply slots), at least 1 and at most r, and lasts
// S x `slot` + k x `tag`; its reads complete evenly spaced over it, the last at its end. An
// antenna without tags costs `start` plus one frame of empty slots. A round never runs past
// its limit (the scan time): reads that would complete later are not made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/clock.h"

namespace velmora::sim {

struct InventoryTiming {
    Microseconds start{4000};     // per antenna: switch, carrier up, Select
    Microseconds slot{400};       // a slot without reply (Query or QueryRep, no RN16)
    Microseconds tag{2500};       // a slot with one reply: RN16, ACK, PC and EPC, the record
    Microseconds collision{700};  // a slot whose replies collide (the RN16 cannot be read)
};

struct RoundPlan {
    // When each read completes, from the start of the round, in the order of the antennas
    // and tags given; only the reads that fit the limit.
    std::vector<Microseconds> read_at;
    Microseconds duration{0};
};

// A round's limit from a scan time byte: 100 ms units, 0 counting as 1.
Microseconds ScanTimeLimit(std::uint8_t scan_time);

// `reads_per_antenna`: the number of tags to read on each scanned antenna, in scan order.
RoundPlan PlanRound(const InventoryTiming& timing, unsigned q,
                    const std::vector<std::size_t>& reads_per_antenna, Microseconds limit);

}  // namespace velmora::sim
