// The POSIX implementation of the OS seam.
#pragma once

#include "link/native_platform.h"

namespace velmora::os {

// Waits for `events` on a descriptor for at most `timeout_ms`, resuming after signals.
Wait PollFor(int fd, short events, std::uint32_t timeout_ms);

// Keeps why an open or connect failed for LastError(): from `code` (an errno value), or as
// given.
void RecordErrno(int code);
void RecordError(Failure failure, int code);

}  // namespace velmora::os
