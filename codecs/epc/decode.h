// Binary EPC to its identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <velmora/epc.h>

namespace velmora::epc {

int Decode(const std::uint8_t* bytes, std::size_t bit_count, velmora_epc& out);

}  // namespace velmora::epc
