// A tag's identity as the tool shows it: the EPC decoded by the library's EPC codec.
#pragma once

#include <velmora/epc.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velmora::tool {

// What the text output shows beside a hex EPC: "sgtin 80614141123458 serial 6789", the pure
// identity URI for the others, or "" for what is not a GS1 EPC.
std::string IdentityText(const velmora_epc& epc);

// Adds the identity's fields to a --json line: scheme, filter, pure_uri, tag_uri,
// element_string, digital_link and the scheme's own fields; `epc_error` when it is not a GS1
// EPC (the line's `error` is the tool's own).
void AddIdentity(nlohmann::json& line, const velmora_epc& epc, const char* error_key = "epc_error");

velmora_epc DecodeEpc(const std::vector<std::uint8_t>& bytes);

}  // namespace velmora::tool
