#include "support/channels.h"

#include <velmora.h>

#include <cstdlib>

#include "tool_features.h"

namespace velmora::tool {
namespace {

constexpr int kRegion5Code = 2;
constexpr int kRegion5Offset = 26;
constexpr int kIndexMask = 0x3F;

}  // namespace

std::vector<Channel> RegionChannels(int region) {
    std::vector<Channel> channels;
#ifdef VELMORA_TOOL_HAVE_GetFrequency
    char* texts[101] = {};
    if (GetFrequency(region, texts) != 0) return channels;
    for (int i = 0; i < 100 && texts[i] != nullptr; ++i)
        channels.push_back({texts[i], std::strtod(texts[i], nullptr)});
#else
    (void)region;
#endif
    return channels;
}

bool ReadsAsRegion5(int region, int lowest, int highest, Region5Reading& reading) {
    if (region != kRegion5Code) return false;
    const int count = static_cast<int>(RegionChannels(5).size());
    reading.lowest = (lowest - kRegion5Offset) & kIndexMask;
    reading.highest = (highest - kRegion5Offset) & kIndexMask;
    return count > 0 && reading.lowest <= reading.highest && reading.highest < count;
}

}  // namespace velmora::tool
