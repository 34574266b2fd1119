// The business outputs' command-line options of `velmora serve`: --epcis URL (with
// --epcis-spool, --epcis-token-file) and --webhook URL (repeatable, with
// --webhook-secret-file and --webhook-spool). Zones and doors are the configuration file's.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "gateway/business/options.h"

namespace velmora::gateway::business {

struct BusinessCommandLine {
    std::string epcis;
    std::string epcis_spool;
    std::string epcis_token_file;
    std::vector<std::string> webhooks;
    std::string webhook_secret_file;
    std::string webhook_spool;  // each webhook gets a directory below it: 1, 2, ...

    // Copies what was given over options from the configuration file: --epcis replaces its
    // [epcis] url, --webhook adds webhooks.
    void Apply(Options& into) const;
};

// Adds the options to app (in a group "Business events").
void AddBusinessOptions(CLI::App& app, BusinessCommandLine& line);

}  // namespace velmora::gateway::business
