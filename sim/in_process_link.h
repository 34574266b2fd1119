// The in-process transport: request bytes in, the answer's chunks (with the delays before
// them) out, on a virtual clock, so that a test never sleeps.
#pragma once

#include <memory>

#include "sim/reader_link.h"

namespace velmora::sim {

class InProcessLink {
  public:
    explicit InProcessLink(std::shared_ptr<SimulatedReader> reader);

    // Bytes as they arrive on a line: a request may be split over several calls.
    Reply Send(ByteView bytes);
    // A whole message (as a USB send): a lone 0xA5 is the self-test request at once.
    Reply Exchange(ByteView bytes);
    // Lets virtual time pass: idle rules and active-mode rounds happen on the way.
    Reply Advance(Milliseconds elapsed);

    TimePoint now() const { return now_; }
    ReaderLink& link() { return link_; }

    // All chunk bytes of a reply, joined.
    static Bytes Joined(const Reply& reply);

  private:
    ReaderLink link_;
    TimePoint now_;
};

}  // namespace velmora::sim
