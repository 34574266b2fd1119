// Checks of option values that name the option, the value and what it may be, in one line:
//   --rounds: 0 is out of range: give a whole number of 1 or more
//   --duration: 'abc' is not a number: give seconds above 0, e.g. 2.5
// CLI11 puts "--option: " before the message. Decimal or 0x hex whole numbers.
#pragma once

#include <CLI/CLI.hpp>
#include <limits>
#include <string>

namespace velmora::tool {

inline constexpr unsigned long kNoUpperBound = std::numeric_limits<unsigned long>::max();

// A whole number from `low` to `high` (kNoUpperBound: no upper bound).
CLI::Validator WholeNumber(unsigned long low, unsigned long high);
// One of the numbers in `allowed`, e.g. the baud rates.
CLI::Validator OneOf(const std::vector<unsigned long>& allowed);
// A number of seconds above 0.
CLI::Validator PositiveSeconds();
// "1-255"
std::string RangeText(unsigned long low, unsigned long high);

}  // namespace velmora::tool
