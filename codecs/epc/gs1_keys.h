// The GS1 keys of the schemes: their check digits, element strings and Digital Link URIs.
#pragma once

#include <string_view>

#include "schemes.h"
#include "text.h"

namespace velmora::epc {

// The check digit of a string of digits (GS1's modulo 10, weights 3 and 1 from the right).
char CheckDigit(std::string_view digits);

// Adds the key field (gtin, sscc, ...) of a decoded EPC whose scheme fields are set, and writes
// its element string. Does nothing for a scheme without a GS1 key.
void AddKey(const Scheme& scheme, velmora_epc& epc);

// Writes the Digital Link URI of a decoded EPC (nothing for a scheme without a GS1 key).
void WriteDigitalLink(const Scheme& scheme, const velmora_epc& epc, std::string_view base,
                      Text& out);

}  // namespace velmora::epc
