// The shape of the C interface's command functions: the command on the link table's link
// for the caller's handle, under the process-wide lock.
#pragma once

#include "link/api_lock.h"
#include "link/exchange_context.h"

namespace velmora::link {

template <auto Command, typename... Args>
int OnTableLink(int handle, Args... args) {
    const ApiLock lock;
    return Command(args..., TableContext(handle));
}

}  // namespace velmora::link
