// How many bytes the most recent receive gathered, so a caller can tell a silent reader from
// an incomplete answer.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/exchange_state.h"

int GetLastReceiveCount(void) {
    const velmora::link::ApiLock lock;
    return velmora::link::Exchange().rxLength;
}
