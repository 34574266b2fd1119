// The NATS output's command-line options (--nats, --nats-ca, ...).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <vector>

#include "gateway/nats/options.h"

namespace velmora::gateway::nats {

// The options as added to an app: they fill `given` when parsed, and Apply copies the ones that
// were on the command line over options from elsewhere (a configuration file).
class NatsCommandLine {
  public:
    NatsCommandLine() = default;
    NatsCommandLine(const NatsCommandLine&) = delete;  // the parser points into it
    NatsCommandLine& operator=(const NatsCommandLine&) = delete;
    NatsOptions given;
    void Apply(NatsOptions& into) const;

  private:
    friend NatsCommandLine& AddNatsOptions(CLI::App& app, NatsCommandLine& line);
    std::vector<std::pair<const CLI::Option*, std::function<void(NatsOptions&)>>> copies_;
};

// Adds the options to app (in a group "NATS"); returns line.
NatsCommandLine& AddNatsOptions(CLI::App& app, NatsCommandLine& line);

}  // namespace velmora::gateway::nats
