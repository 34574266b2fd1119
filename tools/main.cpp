// velmora: drive a UHF RFID reader from a shell, serve the simulated reader, or run a demo
// against it. `velmora --help` lists the subcommands; `velmora <subcommand> --help` their
// options. Exit status: 0 success, 1 failure, 2 bad arguments, 130 stopped by a second Ctrl-C.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string_view>

#include "support/failure.h"
#include "support/json_output.h"
#include "support/tool.h"
#include "support/trace.h"

namespace velmora::tool {
// The command list is an X-macro file included twice: here each entry becomes a declaration, and
// in main() a call. A command added to the list therefore needs a Register_ function of that name,
// or the program does not link.
#define VELMORA_TOOL_COMMAND(name) void Register_##name(CLI::App& app, Tool& tool);
#include "tool_commands.inc"
#undef VELMORA_TOOL_COMMAND

namespace {

// The connection options that take a value in the next argument.
bool TakesValue(std::string_view option) {
    // An option listed here makes CommandWord skip the argument after it. A value-taking option
    // left out would have its value taken for the command.
    for (const char* name : {"--port", "--com", "--tcp", "--reader", "--address", "--baud"}) {
        if (option == name) return true;
    }
    return false;
}

// The first word on the command line that is not an option: the command asked for.
std::string CommandWord(int argc, char** argv) {
    // With "velmora --baud 57600 write", --baud matches at i = 1, the extra step passes over
    // 57600, and "write" is returned.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The empty test also guards arg[0]; an empty argument ends the search and reads as no
        // command.
        if (arg.empty() || arg[0] != '-') return std::string(arg);
        if (TakesValue(arg)) ++i;
    }
    return {};
}

// Searches the raw arguments, because a failed parse may have stopped before it handled the flag.
bool AskedForJson(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--json") return true;
    }
    return false;
}

// With an empty filter CLI11 returns every registered subcommand; without an argument it returns
// just the parsed ones.
std::string CommandList(const CLI::App& app) {
    std::string list;
    for (const CLI::App* command : app.get_subcommands({})) {
        list += (list.empty() ? "" : ", ") + command->get_name();
    }
    return list;
}

// One line on stderr, "velmora <command>: <message>"; with --json also an error object on
// stdout.
int Report(const std::string& command, const std::string& message, int status,
           std::optional<int> result = std::nullopt,
           std::optional<unsigned> tag_error = std::nullopt) {
    // Output already buffered comes out ahead of the error line when both streams share a
    // terminal.
    std::cout.flush();
    std::cerr << "velmora" << (command.empty() ? "" : " " + command) << ": " << message << "\n";
    if (JsonOutput()) {
        nlohmann::json error = {
            {"command", command}, {"message", message}, {"exit_status", status}};
        // The codes appear in the object only when present, so a missing code stays distinct from
        // 0.
        if (result) error["result"] = *result;
        if (tag_error) error["tag_error"] = *tag_error;
        EmitJson({{"error", error}});
    }
    return status;
}

}  // namespace
}  // namespace velmora::tool

int main(int argc, char** argv) {
    using namespace velmora::tool;
    CLI::App app{
        "velmora: drive a UHF RFID reader over serial, TCP or USB, or the simulated "
        "reader",
        "velmora"};
    app.require_subcommand(1, 1);
    app.fallthrough();
    app.set_version_flag("--version", "velmora 0.1.0");
    app.footer(
        "Run 'velmora <command> --help' for the options of a command; 'man velmora' "
        "for more.");

    Tool tool;
    AddConnectionOptions(app, tool.connection);
    AddJsonFlag(app, "JSON output, one object per line, for every command");
#define VELMORA_TOOL_COMMAND(name) Register_##name(app, tool);
#include "tool_commands.inc"
#undef VELMORA_TOOL_COMMAND

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        const std::string word = CommandWord(argc, argv);
        const CLI::App* command = nullptr;
        for (const CLI::App* known : app.get_subcommands({})) {
            if (known->get_name() == word) command = known;
        }
        std::cout << (command ? command->help("velmora") : app.help());
        return kExitOk;
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);  // --version
        SetJsonOutput(AskedForJson(argc, argv));
        const std::string word = CommandWord(argc, argv);
        const auto parsed = app.get_subcommands();
        if (parsed.empty()) {
            if (word.empty()) {
                return Report("",
                              "no command given; the commands are: " + CommandList(app) +
                                  " ('velmora --help' says more)",
                              kExitUsage);
            }
            bool known = false;
            for (const CLI::App* command : app.get_subcommands({}))
                known = known || command->get_name() == word;
            if (!known) {
                return Report(
                    "", "unknown command '" + word + "'; the commands are: " + CommandList(app),
                    kExitUsage);
            }
        }
        const std::string name = parsed.empty() ? word : parsed.front()->get_name();
        return Report(name, std::string(error.what()) + " (see 'velmora " + name + " --help')",
                      kExitUsage);
    }

    const CLI::App* command = app.get_subcommands().front();
    std::string name = command->get_name();
    // A command with commands of its own (epc decode) runs the one chosen.
    while (tool.actions.count(command) == 0 && !command->get_subcommands().empty()) {
        command = command->get_subcommands().front();
        name += " " + command->get_name();
    }
    InstallTrace(tool.connection.trace);
    try {
        return tool.actions.at(command)();
    } catch (const UsageError& error) {
        return Report(name, error.what(), kExitUsage);
    } catch (const Failure& error) {
        return Report(name, error.what(), kExitFailure, error.result, error.tag_error);
    }
}
