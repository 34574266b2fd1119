/*
 * Builds CLI11 validators for option values. Each returns an empty string to accept a value or a
 * message to refuse it, and carries a short text that describes the allowed values in the help.
 * The texts are built once, when the validator is made.
 */
#include "support/checks.h"

#include <charconv>
#include <cstdlib>

#include "support/hex.h"

namespace velmora::tool {

std::string RangeText(unsigned long low, unsigned long high) {
    if (high == kNoUpperBound) return std::to_string(low) + " or more";
    return std::to_string(low) + " to " + std::to_string(high);
}

CLI::Validator WholeNumber(unsigned long low, unsigned long high) {
    const std::string range = RangeText(low, high);
    const std::string wanted =
        high == kNoUpperBound ? "a whole number of " + range : "a whole number from " + range;
    // Captures by value, since the validator runs after this function has returned.
    return CLI::Validator(
        [low, high, wanted](std::string& text) -> std::string {
            // Parsed without the caller's limit, so that a number above high gets the range
            // message.
            const auto value = ParseNumber(text, kNoUpperBound);
            if (!value) return "'" + text + "' is not a whole number: give " + wanted;
            if (*value < low || *value > high) return text + " is out of range: give " + wanted;
            return {};
        },
        range);
}

CLI::Validator OneOf(const std::vector<unsigned long>& allowed) {
    std::string list;
    for (const unsigned long value : allowed)
        list += (list.empty() ? "" : ", ") + std::to_string(value);
    return CLI::Validator(
        [allowed, list](std::string& text) -> std::string {
            const auto value = ParseNumber(text, kNoUpperBound);
            for (const unsigned long known : allowed) {
                if (value && *value == known) return {};
            }
            return "'" + text + "' is not one of " + list;
        },
        list);
}

CLI::Validator PositiveSeconds() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // The end pointer must reach the end of the text, which refuses "2.5s".
            if (text.empty() || end != text.c_str() + text.size()) {
                return "'" + text + "' is not a number: give seconds above 0, e.g. 2.5";
            }
            // The negated comparison also refuses NaN, for which value > 0 is false; the upper
            // limit catches infinity.
            if (!(value > 0) || value > 1e9) {
                return text + " is out of range: give seconds above 0, e.g. 2.5";
            }
            return {};
        },
        "S>0");
}

}  // namespace velmora::tool
