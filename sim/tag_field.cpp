/*
 * Decides which tags an antenna mask reaches and finds one among them. The searches walk their
 * list in order, skip tags that Answers refuses and return a pointer into the vector, which adding
 * or removing tags can invalidate.
 */
#include "sim/tag_field.h"

namespace velmora::sim {
namespace {
bool OnAntenna(std::uint8_t antenna, std::uint8_t antenna_mask) {
    // Antenna 3 tests bit 2 (mask 0x04); the range check comes first because antenna 0 would shift
    // by -1.
    return antenna >= 1 && antenna <= 8 && (antenna_mask & (1u << (antenna - 1)));
}
}  // namespace

bool TagField::Answers(const Gen2Tag& tag, std::uint8_t antenna_mask) {
    if (tag.killed || tag.privacy) return false;
    // Once in_view is set it alone decides: a value of 0 hides the tag whatever its antenna is.
    return tag.in_view ? (*tag.in_view & antenna_mask) != 0 : OnAntenna(tag.antenna, antenna_mask);
}

bool TagField::Answers(const Iso6bTag& tag, std::uint8_t antenna_mask) {
    return OnAntenna(tag.antenna, antenna_mask);
}

Gen2Tag* TagField::FindByEpc(const Bytes& epc, std::uint8_t antenna_mask) {
    for (Gen2Tag& tag : gen2) {
        if (Answers(tag, antenna_mask) && (epc.empty() || tag.Epc() == epc)) return &tag;
    }
    return nullptr;
}

Gen2Tag* TagField::FindByMask(const TagMask& mask, std::uint8_t antenna_mask) {
    for (Gen2Tag& tag : gen2) {
        if (Answers(tag, antenna_mask) && mask.Matches(tag)) return &tag;
    }
    return nullptr;
}

Iso6bTag* TagField::FindByUid(const std::array<std::uint8_t, 8>& uid, std::uint8_t antenna_mask) {
    for (Iso6bTag& tag : iso6b) {
        if (Answers(tag, antenna_mask) && tag.uid == uid) return &tag;
    }
    return nullptr;
}

}  // namespace velmora::sim
