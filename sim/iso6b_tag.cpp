/*
 * Builds tags whose memory starts with the locked UID, and evaluates group selects by a masked
 * comparison against that memory.
 */
#include "sim/iso6b_tag.h"

#include <algorithm>

namespace velmora::sim {

Iso6bTag Iso6bTag::Make(const std::array<std::uint8_t, 8>& uid, std::size_t memory_bytes) {
    Iso6bTag tag;
    tag.uid = uid;
    // At least 8 bytes, so that the UID copy and the lock fill below stay within the vectors.
    tag.memory.assign(std::max<std::size_t>(memory_bytes, 8), 0);
    std::copy(uid.begin(), uid.end(), tag.memory.begin());
    tag.locked.assign(tag.memory.size(), false);
    std::fill(tag.locked.begin(), tag.locked.begin() + 8, true);
    return tag;
}

bool Iso6bGroupSelect(const Iso6bTag& tag, std::uint8_t condition, std::uint8_t address,
                      std::uint8_t byte_mask, const std::array<std::uint8_t, 8>& compare) {
    int order = 0;  // <0 tag below the compare data, >0 above
    // The first selected byte that differs decides the order and ends the loop. A mask of 0
    // selects nothing and leaves order at 0, which satisfies kEqual.
    for (std::size_t i = 0; i < 8 && order == 0; ++i) {
        if (!(byte_mask & (0x80u >> i))) continue;
        const std::size_t at = address + i;
        // Reaching a selected byte beyond the memory fails every condition, kNotEqual included; an
        // earlier difference ends the loop before that.
        if (at >= tag.memory.size()) return false;
        if (tag.memory[at] != compare[i]) order = tag.memory[at] < compare[i] ? -1 : 1;
    }
    switch (condition) {
        case iso6b_condition::kEqual:
            return order == 0;
        case iso6b_condition::kNotEqual:
            return order != 0;
        case iso6b_condition::kGreater:
            return order > 0;
        case iso6b_condition::kLower:
            return order < 0;
        default:
            return false;
    }
}

}  // namespace velmora::sim
