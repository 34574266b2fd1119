/*
 * Turns a baud index into a line rate, and a byte count into the time those bytes take at that
 * rate.
 */
#include "sim/wire_speed.h"

namespace velmora::sim {

unsigned BaudRateOfIndex(std::uint8_t index) {
    static constexpr unsigned kRates[] = {9600, 19200, 38400, 57600, 57600, 57600, 115200};
    return index < std::size(kRates) ? kRates[index] : 57600;
}

Clock::duration WireTime(std::size_t bytes, unsigned baud) {
    if (baud == 0) return Clock::duration::zero();
    // Multiplies before dividing so fractions of a byte time survive: 12 bytes at 9600 give
    // 12,500,000 ns.
    const auto nanoseconds = static_cast<std::int64_t>(bytes) * 10 * 1'000'000'000 / baud;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds));
}

}  // namespace velmora::sim
