// velmora serve: the gateway. Runs continuous inventory on every reader, and serves the
// HTTP API, the live event stream, /metrics and the web console until Ctrl-C (or SIGTERM).
// The first line on stdout is the console's address:
//   http://127.0.0.1:8080/
// Examples:
//   velmora serve --sim 4
//   velmora serve --reader door=serial:/dev/ttyUSB0 --reader tcp://192.168.1.190:6000
//   velmora serve --config /etc/velmora/gateway.toml
// A listen address other than loopback needs a token: `token_file` in the configuration,
// --token-file FILE, or the environment variable VELMORA_GATEWAY_TOKEN.
#include "support/tool.h"

#ifdef VELMORA_HAVE_GATEWAY
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>

#include "gateway/business/cli_options.h"
#include "gateway/history/cli_options.h"
#include "gateway/listen_address.h"
#include "gateway/mqtt/cli_options.h"
#include "gateway/nats/cli_options.h"
#include "gateway/serve_options.h"
#include "gateway/serve_runner.h"
#endif

namespace velmora::tool {

#ifdef VELMORA_HAVE_GATEWAY
namespace {

struct ServeArguments {
    std::vector<std::string> readers;
    std::vector<std::string> sim;  // --sim [N]
    std::string scenario;          // with --sim: tags that come and go
    std::optional<std::string> listen;
    std::string config;
    std::string token_file;
    bool log_requests = false;
    bool no_identities = false;
    gateway::mqtt::MqttCommandLine mqtt;              // --mqtt and its options
    gateway::nats::NatsCommandLine nats;              // --nats and its options
    gateway::history::HistoryCommandLine history;     // --history, --no-history, ...
    gateway::business::BusinessCommandLine business;  // --epcis, --webhook and theirs
};

// "NAME=URI" names the reader; a bare URI is named reader1, reader2, ...
gateway::ReaderConfig ReaderFromArgument(const std::string& text, std::size_t index) {
    static const std::regex kNamed("([A-Za-z0-9_.-]{1,64})=(.+)");
    std::smatch match;
    gateway::ReaderConfig reader;
    if (std::regex_match(text, match, kNamed)) {
        reader.name = match[1];
        reader.uri = match[2];
    } else {
        reader.name = "reader" + std::to_string(index);
        reader.uri = text;
    }
    return reader;
}

// A file path or a scenario name as a URI query value.
std::string QueryValue(const std::string& text) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

// The scenario of `velmora serve --sim`: the file or built-in scenario given, else the
// built-in dock door.
std::string SimScenario(const std::string& given) {
    if (given.empty()) return "dock_door";
    if (given.find_first_of("/\\.") != std::string::npos && !std::ifstream(given)) {
        throw UsageError("--scenario: cannot read " + given);
    }
    return given;
}

// A reader with an `llrp` address belongs to `velmora llrp --config`: the gateway's
// continuous watch and an LLRP client's inventories would compete for the one reader.
void LeaveLlrpReaders(const std::string& config, gateway::ServeOptions& options) {
    const auto llrp = [](const gateway::ReaderConfig& reader) { return !reader.llrp.empty(); };
    for (const gateway::ReaderConfig& reader : options.gateway.readers) {
        if (llrp(reader)) {
            std::cerr << "velmora serve: leaving reader " << reader.name
                      << " to `velmora llrp --config " << config << "` (it has llrp = \""
                      << reader.llrp << "\")\n";
        }
    }
    const bool had_readers = !options.gateway.readers.empty();
    options.gateway.readers.erase(
        std::remove_if(options.gateway.readers.begin(), options.gateway.readers.end(), llrp),
        options.gateway.readers.end());
    if (had_readers && options.gateway.readers.empty()) {
        throw UsageError("every reader in " + config +
                         " has an llrp address: serve them with `velmora llrp --config " + config +
                         "`, or give the gateway a reader without one");
    }
}

// The command line over the configuration file: the one place where each option lands in
// gateway::ServeOptions.
gateway::ServeOptions Options(const ServeArguments& arguments, const CLI::Option* sim) {
    gateway::ServeOptions options;
    options.history.enabled = true;  // on unless the file or --no-history says otherwise
    try {
        if (!arguments.config.empty()) gateway::ReadConfigFile(arguments.config, options);
    } catch (const gateway::ConfigError& error) {
        throw Failure(error.what());
    }
    if (!arguments.readers.empty() || sim->count() > 0) {
        options.gateway.readers.clear();
    } else {
        LeaveLlrpReaders(arguments.config, options);
    }
    for (const std::string& text : arguments.readers) {
        gateway::ReaderConfig reader = ReaderFromArgument(text, options.gateway.readers.size() + 1);
        const std::string problem = gateway::ReaderUriProblem(reader.uri);
        if (!problem.empty()) throw UsageError("--reader " + text + ": " + problem);
        options.gateway.readers.push_back(std::move(reader));
    }
    if (sim->count() > 0) {
        int count = 1;
        if (!arguments.sim.empty() && !arguments.sim.front().empty()) {
            const std::string& text = arguments.sim.front();
            if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 2 ||
                std::stoi(text) < 1 || std::stoi(text) > 16) {
                throw UsageError("--sim takes the number of simulated readers, 1 to 16");
            }
            count = std::stoi(text);
        }
        const std::string scenario = SimScenario(arguments.scenario);
        for (int i = 1; i <= count; ++i) {
            gateway::ReaderConfig reader;
            reader.name = "sim" + std::to_string(i);
            reader.uri = "sim:?seed=" + std::to_string(i);
            if (!scenario.empty()) reader.uri += "&scenario=" + QueryValue(scenario);
            options.gateway.readers.push_back(reader);
        }
    } else if (!arguments.scenario.empty()) {
        throw UsageError("--scenario goes with --sim");
    }
    if (arguments.listen) options.listen = *arguments.listen;
    if (!arguments.token_file.empty()) options.token_file = arguments.token_file;
    if (arguments.log_requests) options.http.log_requests = true;
    if (arguments.no_identities) options.gateway.identities = false;
    arguments.mqtt.Apply(options.mqtt);
    arguments.nats.Apply(options.nats);
    arguments.history.Apply(options.history);
    arguments.business.Apply(options.business);
    try {
        gateway::CheckServeOptions(options);
    } catch (const std::invalid_argument& error) {
        throw UsageError(error.what());
    }
    return options;
}

int RunServe(const ServeArguments& arguments, const CLI::Option* sim) {
    const gateway::ServeOptions options = Options(arguments, sim);
    const gateway::ReaderOpener opener = gateway::VelmoraReaderOpener();

    // The stop signals are taken with sigwait: block them before any thread starts.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a client gone mid-answer must not end the gateway
    try {
        gateway::Serve(options, opener, std::cout, std::cerr, [&](gateway::Gateway&) {
            int signal = 0;
            sigwait(&stop, &signal);
            std::cerr << "velmora serve: stopping\n";
        });
    } catch (const std::exception& error) {
        throw Failure(error.what());
    }
    return kExitOk;
}

}  // namespace
#endif

void Register_serve(CLI::App& app, Tool& tool) {
#ifdef VELMORA_HAVE_GATEWAY
    auto arguments = std::make_shared<ServeArguments>();
    auto sim = std::make_shared<CLI::Option*>(nullptr);
    CLI::App* command =
        tool.Add(app, "serve", "Run the gateway: HTTP API, live events and the web console",
                 [arguments, sim] { return RunServe(*arguments, *sim); });
    command->add_option("--reader", arguments->readers, "A reader to run, as URI or NAME=URI")
        ->type_name("URI");
    *sim = command->add_option("--sim", arguments->sim, "N simulated readers (default 1)")
               ->expected(0, 1)
               ->type_name("[N]");
    command
        ->add_option("--listen", arguments->listen,
                     "HOST:PORT to serve on (default 127.0.0.1:8080)")
        ->type_name("ADDR");
    command
        ->add_option("--scenario", arguments->scenario,
                     "With --sim: a scenario of tags that come and go, a file or a built-in "
                     "name (default dock_door)")
        ->type_name("FILE|NAME");
    command->add_option("--config", arguments->config, "TOML configuration file")
        ->type_name("FILE");
    command
        ->add_option("--token-file", arguments->token_file,
                     "File holding the API token (required off loopback)")
        ->type_name("FILE");
    command->add_flag("--log-requests", arguments->log_requests, "Log every request on stderr");
    command->add_flag("--no-identities", arguments->no_identities,
                      "Leave out each tag's decoded EPC (pure_uri and its fields)");
    gateway::mqtt::AddMqttOptions(*command, arguments->mqtt);
    gateway::nats::AddNatsOptions(*command, arguments->nats);
    gateway::history::AddHistoryOptions(*command, arguments->history);
    gateway::business::AddBusinessOptions(*command, arguments->business);
    command->footer(
        "The first line printed is the console's address. Off loopback, a token is required:\n"
        "--token-file FILE, token_file in the configuration, or VELMORA_GATEWAY_TOKEN.\n"
        "The read history goes to " +
        gateway::history::DefaultHistoryFile() +
        " unless --history or [history] names another place (--no-history: none).");
#else
    tool.Add(app, "serve", "Run the gateway (not in this build)", []() -> int {
        throw Failure(
            "this build of velmora has no gateway (it needs a POSIX build with "
            "Boost.Asio, libmosquitto and toml++: scripts/install-deps.sh build)");
    });
#endif
}

}  // namespace velmora::tool
