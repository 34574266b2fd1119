// The PC word and the TID.
#pragma once

#include <velmora/epc.h>
#include <cstddef>
#include <cstdint>

namespace velmora::epc {

void DecodePc(std::uint16_t pc, velmora_epc_pc& out);
int DecodeTid(const std::uint8_t* bytes, std::size_t byte_count, velmora_epc_tid& out);
const char* MaskDesignerName(int id);
const char* MaskDesignerListDate();

}  // namespace velmora::epc
