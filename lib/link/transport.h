// What each transport provides to the send and receive operations. The send and receive
// code dispatches by the handle's range to one of these; the transport keeps its own
// particulars (purging, readiness waits, driver requests) to itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/link_table.h"

namespace velmora::link {

struct Transport {
    // Whether a receive may start on the handle (serial and USB: a device is open).
    bool (*receivable)(int handle);
    // Sends a whole frame; the result of SendDataToPort for this transport.
    int (*send)(const std::uint8_t* bytes, std::uint32_t count, int handle);
    // One chunk attempt of at most `max` bytes, waiting at most `maxWaitMs` (the transport
    // may wait less, never more). Bytes read, 0 for none, negative when the attempt failed.
    long (*readChunk)(int handle, std::uint8_t* bytes, std::size_t max, std::uint32_t maxWaitMs);
    // Whether the frame log records this transport's sends.
    bool logsSends;
    // Bytes every chunk attempt may bring, whatever the receive (USB hands over all that is
    // waiting); 0: the receive policy's chunk size.
    std::size_t chunkBytes = 0;
    // A send starts a fresh receive: RxBuffer and the received-length counter are cleared
    // before the frame goes out (TCP, whose receives gather in RxBuffer).
    bool sendClearsRxBuffer = false;
    // Whether the link is known to be gone (the peer closed it, the device failed): a receive
    // then ends at once with the result its time limit would give. Null: every receive runs
    // to its limits (the C interface's links, as they are defined).
    bool (*gone)(int handle) = nullptr;
};

// The transport serving `kind`, or null when none serves it.
const Transport* TransportFor(LinkKind kind) noexcept;

// A handle resolved to its transport, once per exchange: the send and the receive of one
// exchange use the same resolution.
struct LinkTarget {
    int handle;
    LinkKind kind;
    const Transport* transport;  // null when no transport serves the handle
};

LinkTarget Resolve(int handle) noexcept;

extern const Transport kSerialTransport;
extern const Transport kTcpTransport;
extern const Transport kUsbTransport;

}  // namespace velmora::link
