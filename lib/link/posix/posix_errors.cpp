// Why the last open or connect on this thread failed, kept for the reader API's messages.
#include <cerrno>

#include "link/posix/posix_platform.h"

namespace velmora::os {
namespace {

thread_local OsError t_last{Failure::Other, 0};

Failure FailureOf(int code) {
    switch (code) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
        case EHOSTUNREACH:
        case ENETUNREACH:
            return Failure::NotFound;
        case EBUSY:
        case EWOULDBLOCK:
            return Failure::Busy;
        case EACCES:
        case EPERM:
            return Failure::Permission;
        case ETIMEDOUT:
            return Failure::TimedOut;
        case ECONNREFUSED:
            return Failure::Refused;
        default:
            return Failure::Other;
    }
}

}  // namespace

void RecordErrno(int code) {
    t_last = {FailureOf(code), code};
}

void RecordError(Failure failure, int code) {
    t_last = {failure, code};
}

OsError NativePlatform::LastError() {
    return t_last;
}

}  // namespace velmora::os
