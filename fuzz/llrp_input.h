// The input layout of llrp_fuzz: records of [advance][length low][length high][bytes]: the
// fake clock moves by advance * 4 ms, then the bytes (length at most 4095) reach the
// endpoint as one chunk from its client.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora::fuzz {

inline void AppendLlrpRecord(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes,
                             std::uint8_t advance = 0) {
    out.push_back(advance);
    out.push_back(static_cast<std::uint8_t>(bytes.size()));
    out.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace velmora::fuzz
