// Binary EPC to its identity.
#pragma once

#include <velmora/epc.h>
#include <cstddef>
#include <cstdint>

namespace velmora::epc {

int Decode(const std::uint8_t* bytes, std::size_t bit_count, velmora_epc& out);

}  // namespace velmora::epc
