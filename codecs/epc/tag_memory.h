// The PC word and the TID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <velmora/epc.h>

namespace velmora::epc {

void DecodePc(std::uint16_t pc, velmora_epc_pc& out);
int DecodeTid(const std::uint8_t* bytes, std::size_t byte_count, velmora_epc_tid& out);
const char* MaskDesignerName(int id);
const char* MaskDesignerListDate();

}  // namespace velmora::epc
