// One filled-in example of every message the LLRP endpoint reads or writes, for the codec's
// round trips and the fuzzer's seeds.
#pragma once

#include <vector>

#include "codecs/llrp/element.h"

namespace velmora::llrp::samples {

std::vector<Element> AllMessages();

// Parts the tests combine.
Element ROSpec(std::uint32_t id, std::uint8_t start_trigger, std::uint32_t period_ms = 0);
Element AISpec(std::vector<std::uint32_t> antennas, std::uint8_t stop_trigger,
               std::uint32_t duration_ms);
Element ReportSpec(std::uint8_t trigger, std::uint16_t n);
Element ReadAccessSpec(std::uint32_t id, std::uint16_t bank, std::uint16_t pointer,
                       std::uint16_t count);

}  // namespace velmora::llrp::samples
