/*
 * Formats a time as ISO text and reads the system clock, both in milliseconds since 1970.
 */
#include "gateway/hex.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace velmora::gateway {

std::string IsoTime(std::int64_t ms) {
    // Integer division rounds toward zero, so times before 1970 are shifted to round down, keeping
    // millis within 0 to 999: -1 gives second -1 and 999 ms.
    const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    const int millis = static_cast<int>(ms - static_cast<std::int64_t>(seconds) * 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace velmora::gateway
