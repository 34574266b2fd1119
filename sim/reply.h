// What the reader sends back for one request (or on its own in active mode): chunks of bytes,
// each after a delay, and what the transport does afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/bytes.h"
#include "sim/clock.h"

namespace velmora::sim {

struct Chunk {
    // Wait this long before sending: from when the previous chunk began to leave (the
    // reader's own schedule: a frame ready while the one before is still on the line follows
    // it at once), or with `gap` from when it has gone out (a fault's pause between pieces).
    Microseconds delay{0};
    Bytes bytes;
    bool gap = false;
};

struct Reply {
    std::vector<Chunk> chunks;
    bool close_connection = false;           // TCP: close after sending
    std::optional<std::uint8_t> baud_index;  // serial: switch the line after sending
    bool stall_send = false;                 // USB: the host's send does not finish in time
};

}  // namespace velmora::sim
