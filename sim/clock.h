// The one clock of the simulated reader: real time, std::chrono::steady_clock.
#pragma once

#include <chrono>

namespace velmora::sim {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Milliseconds = std::chrono::milliseconds;
using Microseconds = std::chrono::microseconds;

}  // namespace velmora::sim
