// What each transport provides to the send and receive operations. The C interface's links
// are served by one of the link table's transports, chosen by the handle's range; a reader
// of the reader API has its own. A transport keeps its own particulars (purging, readiness
// waits, driver requests) to itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/link_table.h"

namespace velmora::link {

struct Transport;

// A link resolved to its transport, once per call: the sends and receives of a call use the
// same resolution. The C interface's links are the link table's handles; a reader's link is
// its own transport, with the reader as `owner`, and no handle.
struct LinkTarget {
    int handle;
    LinkKind kind;
    const Transport* transport;  // null when no transport serves the handle
    void* owner = nullptr;
};

struct Transport {
    // Whether a receive may start on the link (serial and USB: a device is open).
    bool (*receivable)(const LinkTarget& link);
    // Sends a whole frame; the result of SendDataToPort for this transport.
    int (*send)(const LinkTarget& link, const std::uint8_t* bytes, std::uint32_t count);
    // One chunk attempt of at most `max` bytes, waiting at most `max_wait_ms` (the transport
    // may wait less, never more). Bytes read, 0 for none, negative when the attempt failed.
    long (*readChunk)(const LinkTarget& link, std::uint8_t* bytes, std::size_t max,
                      std::uint32_t max_wait_ms);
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
    bool (*gone)(const LinkTarget& link) = nullptr;
};

// The link table's transport serving `kind`, or null when none serves it.
const Transport* TransportFor(LinkKind kind) noexcept;

// The link table's link for `handle`.
LinkTarget Resolve(int handle) noexcept;

extern const Transport kSerialTransport;
extern const Transport kTcpTransport;
extern const Transport kUsbTransport;

}  // namespace velmora::link
