// How a subcommand gives up: a Failure is one line on stderr and exit status 1; a UsageError
// is one line, exit status 2 (the usage only with --help). main() catches both; with --json
// the line is also an {"error": {...}} object on stdout.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
    Failure(const std::string& message, int result_code, std::optional<unsigned> tag_error_code)
        : std::runtime_error(message), result(result_code), tag_error(tag_error_code) {}
    std::optional<int> result;          // the library's result, when one caused it
    std::optional<unsigned> tag_error;  // the tag's error code under status 0xFC
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace velmora::tool
