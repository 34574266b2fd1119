// The exported send: one frame (or any bytes) on the link a handle names.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/send.h"

using namespace velmora::link;

int SendDataToPort(unsigned char* data, unsigned int count, int handle) {
    const ApiLock lock;
    return SendFrame(TableContext(handle), data, count);
}
