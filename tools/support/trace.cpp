#include "support/trace.h"

#include <velmora.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace velmora::tool {
namespace {

std::atomic<long> g_frames_sent{0};
std::atomic<bool> g_print{false};

void OnFrame(void*, int direction, const char* hex, int, int) {
    if (direction == 0) g_frames_sent.fetch_add(1);
    if (!g_print.load()) return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    int length = static_cast<int>(std::strlen(hex));
    while (length > 0 && hex[length - 1] == ' ')
        --length;
    std::fprintf(stderr, "%02d:%02d:%02d.%03d %c %.*s\n", local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(millis), direction == 0 ? '>' : '<', length, hex);
}

}  // namespace

void InstallTrace(bool print) {
    g_print.store(print);
    SetFrameTrace(OnFrame, nullptr);
}

bool TracePrinting() {
    return g_print.load();
}

long FramesSent() {
    return g_frames_sent.load();
}

}  // namespace velmora::tool
