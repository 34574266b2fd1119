// The tags in the reader's field.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/bytes.h"
#include "sim/gen2_tag.h"
#include "sim/iso6b_tag.h"
#include "sim/tag_mask.h"

namespace velmora::sim {

struct TagField {
    std::vector<Gen2Tag> gen2;
    std::vector<Iso6bTag> iso6b;

    // A Gen2 tag answers inventories and tag access when it is not killed, not in privacy
    // mode and sits at an antenna of `antenna_mask` (bit i: antenna i + 1); a scenario's tag
    // when an antenna of the mask reaches it now.
    static bool Answers(const Gen2Tag& tag, std::uint8_t antenna_mask);
    static bool Answers(const Iso6bTag& tag, std::uint8_t antenna_mask);

    // The first answering tag whose EPC equals `epc`; an empty EPC names the first answering
    // tag. Null when none.
    Gen2Tag* FindByEpc(const Bytes& epc, std::uint8_t antenna_mask);
    Gen2Tag* FindByMask(const TagMask& mask, std::uint8_t antenna_mask);
    Iso6bTag* FindByUid(const std::array<std::uint8_t, 8>& uid, std::uint8_t antenna_mask);
};

}  // namespace velmora::sim
