// GET_READER_CAPABILITIES, answered from what the reader says about itself: its antennas,
// a transmit power table over its power range, its region's regulatory standard and
// channels, the C1G2 air protocol; what it cannot do is marked so.
#pragma once

#include "codecs/llrp/element.h"
#include "llrp/reader_port.h"

namespace velmora::llrp {

// The power table: index 1 is the lowest power, one entry per dBm up to the highest.
std::uint16_t PowerTableSize(const ReaderFacts& facts);
int PowerOfIndex(const ReaderFacts& facts, std::uint16_t index);  // dBm
std::uint16_t IndexOfPower(const ReaderFacts& facts, int dbm);    // the nearest entry

// Limits the endpoint keeps to (announced in LLRPCapabilities).
inline constexpr std::uint32_t kMaxROSpecs = 16;
inline constexpr std::uint32_t kMaxSpecsPerROSpec = 16;
inline constexpr std::uint32_t kMaxAccessSpecs = 16;
inline constexpr std::uint32_t kMaxOpSpecsPerAccessSpec = 8;

// The response to GET_READER_CAPABILITIES with RequestedData `requested` (0-4).
Element CapabilitiesResponse(const ReaderFacts& facts, std::uint8_t requested);

}  // namespace velmora::llrp
