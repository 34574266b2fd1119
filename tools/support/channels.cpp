/*
 * Turns the library's frequency tables into labelled channels, and works out whether a region 2
 * index pair could equally stand for region 5 channels, using the size of the region 5 list as the
 * limit.
 */
#include "support/channels.h"

#include <velmora/reader.h>

#include <cstdio>
#include <iterator>
#include <string>

namespace velmora::tool {
namespace {

constexpr int kRegion5Code = 2;
constexpr int kRegion5Offset = 26;
constexpr int kIndexMask = 0x3F;

}  // namespace

std::vector<Channel> RegionChannels(int region) {
    std::vector<Channel> channels;
    double mhz[64];
    std::size_t count = 0;
    if (velmora_frequencies(region, mhz, std::size(mhz), &count) != VELMORA_SUCCESS) {
        return channels;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // As the library's tables write them: "920.125", "902.75", "918.0".
        char number[32];
        std::snprintf(number, sizeof number, "%.3f", mhz[i]);
        std::string text = number;
        // "902.750" becomes "902.75", while "918.000" stops at "918.0".
        while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.')
            text.pop_back();
        channels.push_back({text + " MHz", mhz[i]});
    }
    return channels;
}

bool ReadsAsRegion5(int region, int lowest, int highest, Region5Reading& reading) {
    if (region != kRegion5Code) return false;
    const int count = static_cast<int>(RegionChannels(5).size());
    // Indices 26 and 30 give 0 and 4; 10 wraps to 48. reading is overwritten even when the result
    // is false.
    reading.lowest = (lowest - kRegion5Offset) & kIndexMask;
    reading.highest = (highest - kRegion5Offset) & kIndexMask;
    return count > 0 && reading.lowest <= reading.highest && reading.highest < count;
}

}  // namespace velmora::tool
