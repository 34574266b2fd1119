// The two guard bytes that precede the serial number in a serial-number write. They are
// the reader's key for that write, a setting of the library with a fixed default.
#pragma once

#include <array>
#include <cstdint>

namespace velmora::service {

using SerialNumberGuard = std::array<std::uint8_t, 2>;

// The default pair: "VM".
inline constexpr SerialNumberGuard kDefaultSerialNumberGuard{0x56, 0x4D};

// The pair in use; starts as the default.
SerialNumberGuard& CurrentSerialNumberGuard() noexcept;

}  // namespace velmora::service
