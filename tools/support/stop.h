// Ctrl-C (SIGINT) and SIGTERM: repeated commands finish the exchange under way, then stop
// and print their totals.
#pragma once

#include <chrono>

namespace velmora::tool {

// Installs the handlers; until then Ctrl-C ends the program at once, as it should for a
// single exchange.
void CatchStopSignals();
bool StopRequested();
// Sleeps up to `duration`; returns early (false) when a stop was asked for.
bool SleepUnlessStopped(std::chrono::milliseconds duration);

}  // namespace velmora::tool
