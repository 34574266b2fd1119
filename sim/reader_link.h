// One connection to a simulated reader (a pty, a TCP client, a USB device, an in-process
// caller): its own request parser and active-mode schedule in front of a shared reader.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "sim/frame_parser.h"
#include "sim/reply.h"
#include "sim/simulated_reader.h"

namespace velmora::sim {

class ReaderLink {
  public:
    explicit ReaderLink(std::shared_ptr<SimulatedReader> reader);

    // Bytes that arrived at `now`; the answers to the requests they complete.
    std::vector<Reply> Receive(ByteView bytes, TimePoint now);
    // The transport's message ended (USB send, in-process call).
    std::vector<Reply> EndOfMessage(TimePoint now);
    // Time passed: idle rules of the parser and active-mode rounds.
    std::vector<Reply> Tick(TimePoint now);
    // When Tick has something to do next (never later than now + kMaxSleep).
    TimePoint NextWake(TimePoint now);

    static constexpr Milliseconds kMaxSleep{100};
    SimulatedReader& reader() { return *reader_; }
    const FrameParser& parser() const { return parser_; }

  private:
    std::vector<Reply> Drain(TimePoint now);

    std::shared_ptr<SimulatedReader> reader_;
    FrameParser parser_;
    std::optional<TimePoint> next_round_;
};

}  // namespace velmora::sim
