// The Win32 implementation of the OS seam: serial ports through the Win32 communications
// API, TCP through Windows Sockets 2, the tick counter, local time and files.
#pragma once

#include "link/native_platform.h"

namespace velmora::os {

// Converts a UTF-8 string to UTF-16 into `wide` (`size` characters, terminator included);
// false when it is not valid UTF-8 or does not fit.
bool WidenUtf8(const char* text, wchar_t* wide, int size);

// Longest path, in UTF-16 characters with the terminator, that the seam converts.
inline constexpr int kMaxWidePath = 1024;

// Keeps why an open or connect failed for LastError(): from a GetLastError() or Windows
// Sockets code, or as given.
void RecordLastError(unsigned long code);
void RecordError(Failure failure, int code);

}  // namespace velmora::os
