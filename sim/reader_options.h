// How a simulated reader is built: fixed traits that no command changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "sim/bytes.h"
#include "sim/clock.h"
#include "sim/inventory_timing.h"

namespace velmora::sim {

class Scenario;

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
    // Antennas the reader has (1 to this number; the antenna mask byte allows 8).
    std::uint8_t antennas = 8;

    // The reader in a field (all off by default: every answer at once, every tag every time).
    // Inventory rounds take the time of `timing` (capped at the scan time), multi-frame
    // answers come as a frame train, antennas are scanned one after another.
    bool timed_inventory = false;
    InventoryTiming timing;
    // Answers leave at the line's rate (8N1, 10 bits a byte) and requests count as arriving
    // at it: on a pty the rate the host set, on TCP and USB `wire_baud`.
    bool wire_speed = false;
    unsigned wire_baud = 0;  // 0: the rate of the reader's own baud setting (0x28)
    // Tags that come and go (sim/scenario.h), seen from the scenario's reader position
    // `scenario_view`; noise and read chances drawn from `seed`.
    std::shared_ptr<const Scenario> scenario;
    std::size_t scenario_view = 0;
    std::uint64_t seed = 1;
};

}  // namespace velmora::sim
