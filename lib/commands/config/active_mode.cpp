// Data the reader sends unasked in active mode: read without a request, by the link's
// active receive (link/active_receive.h).
#include <velmora.h>

#include "link/active_receive.h"
#include "link/api_lock.h"
#include "link/result_codes.h"

using namespace velmora::link;

int ReadActiveModeData(unsigned char* buffer, int* count, int handle) {
    const ApiLock lock;
    if (!ActiveReceivable(handle)) return kNoActiveData;
    if (AnyNull(buffer, count)) return kParameterError;
    return ReceiveActive(buffer, count, handle);
}
