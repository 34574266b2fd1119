// One simulated reader module: its state, the command table, fault injection and active mode.
// Thread-safe: transports call it from their threads while a test or tool sets it up.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "sim/fault.h"
#include "sim/frame_parser.h"
#include "sim/reader_state.h"
#include "sim/reply.h"

namespace velmora::sim {

// Frames the reader sends on its own in active mode: Len, Adr, reCmd 0xEE, Status 0, Data =
// one tag-information record (TagInfoRecord::Encode), CRC; one frame per tag and round.
inline constexpr std::uint8_t kActiveModeCommand = 0xEE;

class SimulatedReader {
  public:
    explicit SimulatedReader(const ReaderOptions& options = {});

    // Runs `f` on the state under the reader's lock (set-up and inspection).
    template <typename F>
    decltype(auto) WithState(F&& f) {
        std::lock_guard lock(mutex_);
        return f(state_);
    }
    FaultPlan& faults() { return faults_; }

    // The answer to one request; nothing when the request is for another address.
    std::optional<Reply> Handle(const ParsedRequest& request, TimePoint now);

    // Whether active mode runs now, and at which interval.
    bool ActiveModeRunning();
    Milliseconds ActiveInterval();
    // One active-mode round: fills the tag-information buffer and gives the frames to send
    // (in a timed round, each as its tag is read); `duration`: how long the round took.
    Reply ActiveRound(TimePoint now, Microseconds* duration = nullptr);
    // Restarts the scenario's time at `origin` (a test on a fake clock starts it at its own
    // time; otherwise it starts when the reader is made).
    void StartScenario(TimePoint origin);
    const ReaderOptions& options() const { return state_.options; }
    // The rate of a TCP or USB line with wire speed: ReaderOptions::wire_baud, else the rate of
    // the reader's baud setting; 0 without wire speed.
    unsigned StreamWireRate();

  private:
    std::mutex mutex_;
    ReaderState state_;
    FaultPlan faults_;
};

}  // namespace velmora::sim
