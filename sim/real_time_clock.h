// The reader's real-time clock: six bytes year (since 2000), month, day, hour, minute,
// second, running on from the moment it was set.
#pragma once

#include <array>
#include <cstdint>

#include "sim/clock.h"

namespace velmora::sim {

class RealTimeClock {
  public:
    RealTimeClock();  // starts at the host's current UTC time
    // False (clock unchanged) for a date or time that does not exist.
    bool Set(const std::array<std::uint8_t, 6>& fields, TimePoint now);
    std::array<std::uint8_t, 6> Read(TimePoint now) const;

  private:
    std::int64_t seconds_at_set_ = 0;  // seconds since 2000-01-01 00:00:00
    TimePoint set_at_{};
};

}  // namespace velmora::sim
