// The region commands on an exchange context: the C interface's functions of the same
// names run them on the link table's context under the process-wide lock, the reader API
// on its reader's context.
#pragma once

#include "link/exchange_context.h"

namespace velmora::commands {

int SetRegionAndChannel(unsigned char* address, int region, unsigned char lowest_channel,
                        unsigned char highest_channel, const link::ExchangeContext& context);
int SetRegionWithDefaultChannel(unsigned char* address, int region,
                                const link::ExchangeContext& context);

}  // namespace velmora::commands
