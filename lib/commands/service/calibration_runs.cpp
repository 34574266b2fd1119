// The automatic table and offset runs: the reader answers only when its run is over, so
// these wait for the answer with the long-run receive (up to 10 s for the first byte and
// 12 s for the whole frame on serial and USB links).
#include <velmora.h>

#include "link/api_lock.h"
#include "link/byte_exchanges.h"
#include "link/receive_policy.h"

using namespace velmora::link;

int AutoTable(unsigned char* address, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0x63, .receive = &receive::kLongRun};
    return Plain(kCommand, address, handle);
}

int AutoOffset(unsigned char* address, int handle) {
    const ApiLock lock;
    static constexpr Command kCommand{.code = 0x64, .receive = &receive::kLongRun};
    return Plain(kCommand, address, handle);
}
