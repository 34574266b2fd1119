// An identity to its binary EPC.
#pragma once

#include <velmora/epc.h>

namespace velmora::epc {

int EncodeUri(const char* uri, int scheme, int filter, velmora_epc_binary& out);
int EncodeGs1(const char* text, int prefix_length, int scheme, int filter, velmora_epc_binary& out);

}  // namespace velmora::epc
