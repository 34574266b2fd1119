// The automatic table and offset runs: the reader answers only when its run is over, so
// these wait for the answer with the long-run receive (up to 10 s for the first byte and
// 12 s for the whole frame on serial and USB links).
#include <velmora.h>

#include "link/api_lock.h"
#include "link/byte_exchanges.h"
#include "link/entry_point.h"
#include "link/receive_policy.h"
#include "service/commands.h"

using namespace velmora::link;

int velmora::commands::AutoTable(unsigned char* address, const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x63, .receive = &receive::kLongRun};
    return Plain(kCommand, address, context);
}

int velmora::commands::AutoOffset(unsigned char* address, const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x64, .receive = &receive::kLongRun};
    return Plain(kCommand, address, context);
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int AutoTable(unsigned char* address, int handle) {
    return OnTableLink<velmora::commands::AutoTable>(handle, address);
}

int AutoOffset(unsigned char* address, int handle) {
    return OnTableLink<velmora::commands::AutoOffset>(handle, address);
}
