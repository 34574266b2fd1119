// LLRPStatus parameters: success, a code with a description, or the chain of
// ParameterError/FieldError that points at what a decoder found wrong.
#pragma once

#include <string_view>

#include "codecs/llrp/codec.h"

namespace velmora::llrp {

Element Status(std::uint16_t code = status::Success, std::string_view description = {});
Element Status(const Problem& problem);

// A field error on one of a message's own fields (`field` is its index in the message).
Element FieldStatus(std::uint16_t code, std::string_view description, int field,
                    std::uint16_t field_code);

// A fault in a parameter: `path` names the parameter types from the message down to the
// one at fault, which gets `code` (a P_ code), and optionally the index of its field at
// fault with that field's code.
Element ParameterStatus(std::string_view description, std::vector<std::uint16_t> path,
                        std::uint16_t code, int field = -1, std::uint16_t field_code = 0);

// A fault in field `field` (by name) of the innermost parameter of `path`.
Element FieldFault(std::string_view description, std::vector<std::uint16_t> path,
                   std::string_view field, std::uint16_t field_code = status::AOutOfRange);

}  // namespace velmora::llrp
