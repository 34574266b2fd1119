// How a subcommand gives up: a Failure is one line on stderr and exit status 1; a UsageError
// is a line and the subcommand's usage, exit status 2. main() catches both.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace velmora::tool
