// The exported diagnostics: the frame trace callback, and how many bytes the most recent
// receive gathered (so a caller can tell a silent reader from an incomplete answer).
#include <velmora.h>

#include "link/api_lock.h"
#include "link/exchange_state.h"
#include "link/frame_log.h"

using namespace velmora::link;

int SetFrameTrace(VelmoraFrameTrace trace, void* context) {
    const ApiLock lock;
    InstallFrameTrace(trace, context);
    return 0;
}

int GetLastReceiveCount(void) {
    const ApiLock lock;
    return Exchange().rxLength;
}
