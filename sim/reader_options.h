// How a simulated reader is built: fixed traits that no command changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "sim/bytes.h"
#include "sim/clock.h"

namespace velmora::sim {

// Default guard bytes that must precede the serial number in a SetSeriaNo (0x4B) request.
inline constexpr std::array<std::uint8_t, 2> kDefaultSerialGuard{0x56, 0x4D};  // "VM"

struct ReaderOptions {
    std::array<std::uint8_t, 2> serial_guard = kDefaultSerialGuard;
    // GetSystemParameter (0x36) answers with the long record (Len 50) or the short one (Len 47).
    bool long_system_record = true;
    // How long an automatic table (0x63) or offset (0x64) run takes before its answer.
    Milliseconds calibration_run{3000};
    // Bytes the reader emits before its answer to ChangeATMode (0x4D), as modem chatter.
    Bytes at_chatter;
    // The device behind transparent pass-through (0x4E): gets the leading byte and payload,
    // gives its answer. Empty: an echo of the payload.
    std::function<Bytes(std::uint8_t leading, ByteView payload)> pass_through;
    std::size_t buffer_capacity = 1000;
};

}  // namespace velmora::sim
