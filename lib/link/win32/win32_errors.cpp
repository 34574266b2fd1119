// Why the last open or connect on this thread failed, kept for the reader API's messages.
// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include "link/win32/win32_platform.h"

namespace velmora::os {
namespace {

thread_local OsError t_last{Failure::Other, 0};

Failure FailureOf(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case WSAHOST_NOT_FOUND:
        case WSANO_DATA:
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
            return Failure::NotFound;
        // A COM port another program holds is refused with "access denied".
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return Failure::Busy;
        case WSAETIMEDOUT:
            return Failure::TimedOut;
        case WSAECONNREFUSED:
            return Failure::Refused;
        default:
            return Failure::Other;
    }
}

}  // namespace

void RecordLastError(unsigned long code) {
    t_last = {FailureOf(code), static_cast<int>(code)};
}

void RecordError(Failure failure, int code) {
    t_last = {failure, code};
}

OsError NativePlatform::LastError() {
    return t_last;
}

}  // namespace velmora::os
