// The channel frequencies of the regions, from the library's tables (velmora_frequencies), as text
// ("920.125 MHz") and as numbers in MHz; and what a region byte pair read back means.
#pragma once

#include <velmora/reader.h>

#include <string>
#include <vector>

namespace velmora::tool {

inline constexpr int kLowestRegion = VELMORA_REGION_MIN;  // the reader API's regions
inline constexpr int kHighestRegion = VELMORA_REGION_MAX;

struct Channel {
    std::string text;  // "920.125 MHz"
    double mhz = 0;
};

// Empty for a region without a list.
std::vector<Channel> RegionChannels(int region);

// Region 5 has no code of its own on the wire: it travels as region 2 with both channel
// indices raised by 26, so a reader set to region 5 reads back as region 2, channels 26 and
// up. The region 5 channels the same bytes stand for, when they can.
struct Region5Reading {
    int lowest = 0, highest = 0;
};
bool ReadsAsRegion5(int region, int lowest, int highest, Region5Reading& reading);

}  // namespace velmora::tool
