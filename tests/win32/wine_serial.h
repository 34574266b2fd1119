// The COM numbers that host/wine_serial_peer serves, from the environment variable
// VELMORA_WINE_SERIAL ("20=reader,21=split,22=silent"), which scripts/test-windows.sh sets.
#pragma once

#include <chrono>
#include <string>

namespace velmora::testing {

// The COM number of the peer playing `role`, or 0 when the variable is not set (the test
// then skips) or names no such role.
int WineSerialPort(const std::string& role);

// Whether VELMORA_WINE_SERIAL is set at all.
bool WineSerialPeerRunning();

using Clock = std::chrono::steady_clock;

inline long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace velmora::testing
