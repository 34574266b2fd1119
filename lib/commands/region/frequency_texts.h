// The channel frequency texts of the five regions, built once for the life of the process.
#pragma once

#include <cstddef>

namespace velmora::region {

inline constexpr int kFirstRegion = 1;
inline constexpr int kLastRegion = 5;
inline constexpr std::size_t kMaxChannels = 50;

// The region's null-terminated list of texts ("920.125 MHz", ...), one per channel in
// channel-index order, or null for a region outside 1 to 5. The same list and the same
// texts on every call; the first call builds them, safely from any thread.
char* const* FrequencyList(int region) noexcept;

}  // namespace velmora::region
