// TCP links: opening one with the identification exchange, and closing it.
#include <velmora.h>

#include "connection/identify.h"
#include "link/api_lock.h"
#include "link/link_table.h"
#include "link/result_codes.h"
#include "link/tcp_link.h"

using namespace velmora::link;
using velmora::connection::FinishOpen;
using velmora::connection::Identify;

int OpenNetPort(int port, const char* ip_address, unsigned char* address, int* handle) {
    const ApiLock lock;
    if (AnyNull(ip_address, address, handle)) return kParameterError;
    if (port < kFirstTcp || port > kLastTcp) return kInvalidHandle;
    if (Links().openFlag[port] != 0) return kAlreadyOpen;
    if (ConnectTcp(port, ip_address) != kOk) {
        *handle = -1;
        return kCommError;
    }
    *handle = port;
    if (!Identify(*address, port)) {
        CloseTcp(port);
        *handle = -1;
        return kCommError;
    }
    FinishOpen(port, address, true);
    return kOk;
}

int CloseNetPort(int handle) {
    const ApiLock lock;
    if (!InSocketTable(handle)) return kInvalidHandle;
    if (Links().openFlag[handle] == 0) return kOk;
    CloseTcp(handle);
    Links().openFlag[handle] = 0;
    return kOk;
}
