// velmora: drive a UHF RFID reader from a shell, serve the simulated reader, or run a demo
// against it. `velmora --help` lists the subcommands; `velmora <subcommand> --help` their
// options. Exit status: 0 success, 1 failure, 2 bad arguments.
#include <CLI/CLI.hpp>
#include <iostream>

#include "support/failure.h"
#include "support/tool.h"
#include "support/trace.h"

namespace velmora::tool {
#define VELMORA_TOOL_COMMAND(name) void Register_##name(CLI::App& app, Tool& tool);
#include "tool_commands.inc"
#undef VELMORA_TOOL_COMMAND
}  // namespace velmora::tool

int main(int argc, char** argv) {
    using namespace velmora::tool;
    CLI::App app{
        "velmora: drive a UHF RFID reader over serial, TCP or USB, or the simulated "
        "reader",
        "velmora"};
    app.failure_message(CLI::FailureMessage::help);
    app.require_subcommand(1, 1);
    app.fallthrough();
    app.set_version_flag("--version", "velmora 0.1.0");
    app.footer(
        "Run 'velmora <command> --help' for the options of a command; 'man velmora' "
        "for more.");

    Tool tool;
    AddConnectionOptions(app, tool.connection);
#define VELMORA_TOOL_COMMAND(name) Register_##name(app, tool);
#include "tool_commands.inc"
#undef VELMORA_TOOL_COMMAND

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? kExitOk : kExitUsage;
    }

    const CLI::App* command = app.get_subcommands().front();
    InstallTrace(tool.connection.trace);
    try {
        return tool.actions.at(command)();
    } catch (const UsageError& error) {
        std::cerr << "velmora " << command->get_name() << ": " << error.what() << "\n\n"
                  << command->help("velmora");
        return kExitUsage;
    } catch (const Failure& error) {
        std::cout.flush();
        std::cerr << "velmora: " << error.what() << "\n";
        return kExitFailure;
    }
}
