// The form of a failure's one line, as the reader API writes it in its error detail and its
// callers read it: "[command 0x21: ]what happened; what to try". What happened never holds
// the separator, so a caller that says what to try in its own terms takes the first part and
// adds its own advice.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmora::failure_line {

// Between what happened and what to try.
inline constexpr std::string_view kAdviceSeparator = "; ";

// The part of `message` that says what happened: without the command code a failed exchange
// puts first ("command 0x21: ") and without the advice after the separator.
inline std::string_view WhatHappened(std::string_view message) {
    constexpr std::string_view kCommand = "command 0x";
    constexpr std::size_t kCommandPrefix = kCommand.size() + 4;  // "command 0x21: "
    if (message.size() > kCommandPrefix && message.substr(0, kCommand.size()) == kCommand &&
        message.substr(kCommand.size() + 2, 2) == ": ") {
        message.remove_prefix(kCommandPrefix);
    }
    return message.substr(0, message.find(kAdviceSeparator));
}

// Whether `byte` may stand in a sample of received text inside what happened: printable, and
// neither the separator's ';' nor the quote around the sample.
inline bool SafeInSample(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F && byte != ';' && byte != '"';
}

}  // namespace velmora::failure_line
