// LLRPStatus parameters: success, a code with a description, or the chain of
// ParameterError/FieldError that points at what a decoder found wrong.
#pragma once

#include <string_view>

#include "gateway/llrp/codec.h"

namespace velmora::llrp {

Element Status(std::uint16_t code = status::Success, std::string_view description = {});
Element Status(const Problem& problem);

// A field error on one of a message's own fields (`field` is its index in the message).
Element FieldStatus(std::uint16_t code, std::string_view description, int field,
                    std::uint16_t field_code);

// A field error inside parameter `type` carried directly by the message.
Element ParameterFieldStatus(std::string_view description, std::uint16_t type, int field,
                             std::uint16_t field_code);

}  // namespace velmora::llrp
