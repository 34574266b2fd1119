// Choosing a region and its channel range: the two region bytes composed and sent with
// the Set Region exchange.
#include <velmora.h>

#include "config/set_region.h"
#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/result_codes.h"
#include "region/commands.h"
#include "region/frequency_texts.h"
#include "region/region_bytes.h"

using velmora::config::SendRegionBytes;
using velmora::region::ComposeRegionBytes;
using velmora::region::RegionBytes;
using namespace velmora::link;

namespace {

constexpr std::size_t kMaxCountedChannels = 100;

}  // namespace

int velmora::commands::SetRegionAndChannel(unsigned char* address, int region,
                                           unsigned char lowest_channel,
                                           unsigned char highest_channel,
                                           const ExchangeContext& context) {
    const RegionBytes bytes = ComposeRegionBytes(region, lowest_channel, highest_channel);
    return SendRegionBytes(address, bytes.byte0, bytes.byte1, context);
}

int velmora::commands::SetRegionWithDefaultChannel(unsigned char* address, int region,
                                                   const ExchangeContext& context) {
    char* const* list = velmora::region::FrequencyList(region);
    // A region without a channel list has no default range.
    if (list == nullptr) return velmora::link::kParameterError;
    std::size_t channels = 0;
    while (channels < kMaxCountedChannels && list[channels] != nullptr)
        ++channels;
    const RegionBytes bytes =
        ComposeRegionBytes(region, 0, static_cast<std::uint8_t>(channels - 1));
    return SendRegionBytes(address, bytes.byte0, bytes.byte1, context);
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int SetRegionAndChannel(unsigned char* address, int region, unsigned char lowest_channel,
                        unsigned char highest_channel, int handle) {
    return OnTableLink<velmora::commands::SetRegionAndChannel>(handle, address, region,
                                                               lowest_channel, highest_channel);
}

int SetRegionWithDefaultChannel(unsigned char* address, int region, int handle) {
    return OnTableLink<velmora::commands::SetRegionWithDefaultChannel>(handle, address, region);
}
