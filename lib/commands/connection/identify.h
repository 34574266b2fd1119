// The identification exchange that every open function runs, and the finishing steps of
// a successful open.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::connection {

inline constexpr std::uint8_t kGetReaderInformation = 0x21;
// The scan time in the identification answer: Data 7 (frame byte 11).
inline constexpr std::size_t kScanTimeData = 7;

// One identification attempt addressed to `address`: true when the reader answered with
// an intact frame echoing the command with Status 0.
bool Identify(std::uint8_t address, int handle) noexcept;

// After a successful identification: the reader's address back to the caller, its scan
// time kept for the receive limits, the open flag (serial and TCP), the log switch probe.
void FinishOpen(int handle, std::uint8_t* address, bool uses_open_flag) noexcept;

}  // namespace velmora::connection
