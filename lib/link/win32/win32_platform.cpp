#include "link/win32/win32_platform.h"

#include <windows.h>

#include <cstdio>

namespace velmora::os {

Platform& Native() noexcept {
    static NativePlatform platform;
    return platform;
}

bool WidenUtf8(const char* text, wchar_t* wide, int size) {
    if (text == nullptr) return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, size) > 0;
}

// GetTickCount wraps after 49.7 days; only 32-bit differences of it are used.
std::uint32_t NativePlatform::TickMs() {
    return static_cast<std::uint32_t>(GetTickCount());
}

void NativePlatform::SleepMs(std::uint32_t ms) {
    Sleep(ms);
}

LocalTime NativePlatform::Now() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {local.wYear,   local.wMonth,  local.wDay,         local.wHour,
            local.wMinute, local.wSecond, local.wMilliseconds};
}

// Opened for reading while other processes may read and write it; the content is never
// read.
bool NativePlatform::FileReadable(const char* name) {
    wchar_t wide[kMaxWidePath];
    if (!WidenUtf8(name, wide, kMaxWidePath)) return false;
    const HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Text mode: the line's '\n' is written as CR LF.
bool NativePlatform::FileAppendLine(const char* name, const char* text, std::size_t length) {
    wchar_t wide[kMaxWidePath];
    if (!WidenUtf8(name, wide, kMaxWidePath)) return false;
    std::FILE* file = _wfopen(wide, L"a+");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text, 1, length, file) == length;
    std::fflush(file);
    std::fclose(file);
    return written;
}

}  // namespace velmora::os
