// Data the reader sends unasked in active mode: read without a request, by the link's
// active receive (link/active_receive.h).
#include <velmora.h>

#include "config/commands.h"
#include "link/active_receive.h"
#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/result_codes.h"

using namespace velmora::link;

int velmora::commands::ReadActiveModeData(unsigned char* buffer, int* count,
                                          const ExchangeContext& context) {
    if (!ActiveReceivable(context.link.handle)) return kNoActiveData;
    if (AnyNull(buffer, count)) return kParameterError;
    return ReceiveActive(buffer, count, context);
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int ReadActiveModeData(unsigned char* buffer, int* count, int handle) {
    return OnTableLink<velmora::commands::ReadActiveModeData>(handle, buffer, count);
}
