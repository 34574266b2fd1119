// Builds the reader's answer frames: Len, Adr, reCmd, Status, Data, CRC (low byte first).
#pragma once

#include <cstdint>

#include "sim/bytes.h"

namespace velmora::sim {

// Largest Data an answer frame can carry (Len 255 minus Adr, reCmd, Status and the CRC).
inline constexpr std::size_t kMaxAnswerData = 250;

// An answer frame; Data beyond kMaxAnswerData is cut off.
Bytes BuildAnswer(std::uint8_t address, std::uint8_t command, std::uint8_t status,
                  ByteView data = {});

// A request frame as a host sends it: Len, Adr, Cmd, Data, CRC. For tests and tools.
Bytes BuildRequest(std::uint8_t address, std::uint8_t command, const Bytes& data = {});

}  // namespace velmora::sim
