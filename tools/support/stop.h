// Ctrl-C (SIGINT) and SIGTERM for repeated commands: the first stop request lets the exchange
// under way finish, then the command stops and prints its totals; a second one ends the
// program at once with status 130, after `on_second_stop` has printed the totals so far.
#pragma once

#include <chrono>
#include <functional>

namespace velmora::tool {

// Installs the handlers; until then Ctrl-C ends the program at once, as it should for a
// single exchange. `on_second_stop` runs on a thread of its own (not in the signal
// handler), so it may lock and print; it must not call into the library.
void CatchStopSignals(std::function<void()> on_second_stop = {});
// Drops the callback (before what it refers to goes away); a second stop then ends the
// program without it.
void ForgetSecondStop();
bool StopRequested();
// Sleeps up to `duration`; returns early (false) when a stop was asked for.
bool SleepUnlessStopped(std::chrono::milliseconds duration);

}  // namespace velmora::tool
