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
    Microseconds delay{0};  // wait this long (after the previous chunk) before sending
    Bytes bytes;
};

struct Reply {
    std::vector<Chunk> chunks;
    bool close_connection = false;           // TCP: close after sending
    std::optional<std::uint8_t> baud_index;  // serial: switch the line after sending
    bool stall_send = false;                 // USB: the host's send does not finish in time
};

}  // namespace velmora::sim
