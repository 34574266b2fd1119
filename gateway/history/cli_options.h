// The history's command-line options of `velmora serve`, for CLI11: --history FILE|URL,
// --no-history, --history-raw, --history-password-file FILE.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "gateway/history/options.h"

namespace velmora::gateway::history {

struct HistoryCommandLine {
    std::optional<std::string> database;
    bool off = false;
    bool raw = false;
    std::optional<std::string> password_file;
    std::optional<std::string> gateway_id;

    // Over what the configuration file said.
    void Apply(HistoryOptions& options) const;
};

void AddHistoryOptions(CLI::App& command, HistoryCommandLine& line);

}  // namespace velmora::gateway::history
