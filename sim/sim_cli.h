// The simulator's options on a CLI11 command line: every option of SimOptions() as a long
// option, applied through SetSimOption, so `velmora sim` and `velmora-sim` take the same
// options with the same checks as the `sim:` URI. Header-only: the core library does not
// depend on CLI11, only the two programs do.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <string>
#include <vector>

#include "sim/sim_config.h"

namespace velmora::sim {

struct SimArguments {
    std::map<std::string, CLI::Option*> options;
    std::map<std::string, std::vector<std::string>> values;
    std::map<std::string, bool> flags;

    bool Given(const std::string& key) const { return options.at(key)->count() > 0; }
};

inline void AddSimOptions(CLI::App& app, SimArguments& arguments) {
    for (const SimOptionInfo& info : SimOptions()) {
        const std::string name = std::string("--") + info.key;
        CLI::Option* option = nullptr;
        if (info.kind == SimOptionKind::kFlag) {
            option = app.add_flag(name, arguments.flags[info.key], info.help);
        } else {
            option = app.add_option(name, arguments.values[info.key], info.help)
                         ->type_name(info.value_name);
            if (info.kind == SimOptionKind::kValue) option->expected(1);
        }
        arguments.options[info.key] = option;
    }
}

// The config of the options given; false with a message naming the option when one is
// refused.
inline bool SimConfigFrom(const SimArguments& arguments, SimConfig& config, std::string* error) {
    if (arguments.Given("tcp") && arguments.Given("pty")) {
        if (error) *error = "serve on --tcp PORT or on --pty, not both";
        return false;
    }
    for (const SimOptionInfo& info : SimOptions()) {
        if (!arguments.Given(info.key)) continue;
        std::vector<std::string> values = {"1"};
        if (info.kind != SimOptionKind::kFlag) values = arguments.values.at(info.key);
        for (const std::string& value : values) {
            if (!SetSimOption(config, info.key, value, error)) return false;
        }
    }
    return CheckSimConfig(config, error);
}

}  // namespace velmora::sim
