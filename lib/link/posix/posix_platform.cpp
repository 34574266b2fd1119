#include "link/posix/posix_platform.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdio>

namespace velmora::os {

Platform& Native() noexcept {
    static NativePlatform platform;
    return platform;
}

std::uint32_t NativePlatform::TickMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

void NativePlatform::SleepMs(std::uint32_t ms) {
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

LocalTime NativePlatform::Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000L)};
}

Wait PollFor(int fd, short events, std::uint32_t timeout_ms) {
    pollfd entry{fd, events, 0};
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::uint32_t left = timeout_ms;
    for (;;) {
        const int ready = poll(&entry, 1, static_cast<int>(left));
        if (ready > 0) return (entry.revents & events) != 0 ? Wait::Ready : Wait::Failed;
        if (ready == 0) return Wait::TimedOut;
        if (errno != EINTR) return Wait::Failed;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long spent =
            (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
        if (spent >= static_cast<long>(timeout_ms)) return Wait::TimedOut;
        left = timeout_ms - static_cast<std::uint32_t>(spent);
    }
}

bool NativePlatform::FileReadable(const char* name) {
    std::FILE* file = std::fopen(name, "r");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

bool NativePlatform::FileAppendLine(const char* name, const char* text, std::size_t length) {
    std::FILE* file = std::fopen(name, "a+");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text, 1, length, file) == length;
    std::fflush(file);
    std::fclose(file);
    return written;
}

}  // namespace velmora::os
