// What every subcommand file sees: the connection options, and a place to put its action.
// A subcommand file defines Register_<name>(CLI::App& app, Tool& tool), which adds the
// subcommand with its options to `app` and gives the tool the action to run when it is
// chosen (returning the exit status, or throwing a Failure or UsageError).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "support/failure.h"
#include "support/reader_session.h"
#include "support/session.h"

namespace velmora::tool {

struct Tool {
    ConnectionOptions connection;
    std::map<const CLI::App*, std::function<int()>> actions;

    CLI::App* Add(CLI::App& app, const std::string& name, const std::string& description,
                  std::function<int()> action) {
        CLI::App* command = app.add_subcommand(name, description);
        actions[command] = std::move(action);
        return command;
    }
    // The link of the C interface, for the subcommands that work on <velmora.h>.
    std::unique_ptr<Session> Open() const { return Session::Open(connection); }
    // The reader of the reader API; OpenReaders: every --reader (inventory --watch).
    std::unique_ptr<ReaderSession> OpenReader() const { return ReaderSession::Open(connection); }
    std::vector<std::unique_ptr<ReaderSession>> OpenReaders() const {
        return ReaderSession::OpenAll(connection);
    }
};

}  // namespace velmora::tool
