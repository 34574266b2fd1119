// velmora llrp: an LLRP 1.0.1 reader endpoint in front of one reader, so that software
// written for network RFID readers (LLRP clients, middleware) can use it unchanged. Serves
// one client at a time until Ctrl-C (or SIGTERM). The first line on stdout says where:
//   llrp 127.0.0.1:5084
// With --config FILE (the gateway's configuration file) it serves every reader there that
// has an `llrp` address, one endpoint each, and says where each one is, a line per reader:
//   llrp door 127.0.0.1:5084
// It listens on loopback unless --listen names another address; LLRP has no
// authentication, so anyone who reaches the port drives the reader.
#include <pthread.h>

#include <csignal>
#include <iostream>
#include <list>

#include "llrp/reader_api_port.h"
#include "llrp/server.h"
#include "support/tool.h"

#ifdef VELMORA_HAVE_GATEWAY
#include "gateway/serve_options.h"
#include "gateway/serve_runner.h"
#endif

namespace velmora::tool {
namespace {

struct LlrpOptions {
    std::string reader;
    std::string config;
    bool sim = false;
    std::string listen = "127.0.0.1:5084";
    const CLI::Option* listen_given = nullptr;  // --listen on the command line
    int antennas = 0;
    bool quiet = false;
};

std::atomic<bool> stop_requested{false};
extern "C" void RequestStop(int) {
    stop_requested.store(true);
}

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

velmora::Reader OpenReader(const std::string& uri) {
    try {
        return velmora::Reader::Open(uri);
    } catch (const velmora::Error& failed) {
        throw Failure(std::string("cannot open the reader: ") + failed.what());
    }
}

// Says on stdout where `label` (the endpoint's reader name, or none) is served, and on
// stderr what a person should know about it. Returns the address as written.
std::string Announce(const std::string& label, const std::string& uri,
                     const llrp::ListenAddress& address, std::uint16_t port) {
    std::string where =
        (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
        ":" + std::to_string(port);
    std::cout << "llrp " << (label.empty() ? "" : label + " ") << where << std::endl;
    if (!IsLoopback(address.host)) {
        std::cerr << "velmora llrp: warning: " << where
                  << " is reachable from other hosts, and LLRP has no authentication\n";
    }
    std::cerr << "velmora llrp: " << uri << " answers LLRP on " << where << "\n";
    return where;
}

llrp::Server::Log Logger(const LlrpOptions& options, const std::string& label) {
    const std::string prefix = "velmora llrp: " + (label.empty() ? "" : label + ": ");
    return [quiet = options.quiet, prefix](const std::string& line) {
        if (!quiet) std::cerr << prefix << line << "\n";
    };
}

#ifdef VELMORA_HAVE_GATEWAY
// One endpoint per reader of the configuration file that has an `llrp` address, each on a
// thread of its own, until Ctrl-C.
int RunConfigured(const LlrpOptions& options) {
    if (options.sim || !options.reader.empty() || options.listen_given->count() > 0) {
        throw UsageError(
            "--config names the readers and their addresses (the llrp key): leave out "
            "--reader, --sim and --listen");
    }
    gateway::ServeOptions file;
    try {
        gateway::ReadConfigFile(options.config, file);
    } catch (const gateway::ConfigError& error) {
        throw Failure(error.what());
    }
    std::erase_if(file.gateway.readers,
                  [](const gateway::ReaderConfig& r) { return r.llrp.empty(); });
    if (file.gateway.readers.empty()) {
        throw UsageError("no reader in " + options.config +
                         " has an llrp address: add llrp = \"127.0.0.1:5084\" to a [[readers]] "
                         "table");
    }
    try {
        gateway::CheckServeOptions(file);  // names plain and distinct
    } catch (const std::invalid_argument& error) {
        throw Failure(options.config + ": " + error.what());
    }

    // The stop signals are taken with sigwait: block them before any thread starts.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a client that goes away must not end the endpoint

    struct Endpoint {
        velmora::Reader reader;
        llrp::ReaderApiPort port;
        std::unique_ptr<llrp::ServerThread> server;
        Endpoint(velmora::Reader opened, int antennas)
            : reader(std::move(opened)), port(reader, antennas) {}
    };
    llrp::SystemClock clock;
    std::list<Endpoint> endpoints;  // stable addresses: each server holds its port
    for (const gateway::ReaderConfig& config : file.gateway.readers) {
        std::string error;
        const auto address = llrp::ParseListenAddress(config.llrp, error);
        if (!address) throw Failure(options.config + ": reader " + config.name + ": " + error);
        Endpoint& endpoint = endpoints.emplace_back(OpenReader(config.uri), options.antennas);
        try {
            endpoint.server = std::make_unique<llrp::ServerThread>(endpoint.port, clock, *address,
                                                                   Logger(options, config.name));
        } catch (const std::runtime_error& failed) {
            throw Failure("reader " + config.name + ": " + failed.what());
        }
        Announce(config.name, config.uri, *address, endpoint.server->port());
    }
    std::cerr << "velmora llrp: serving " << endpoints.size() << " reader"
              << (endpoints.size() == 1 ? "" : "s") << "   (Ctrl-C stops)\n";
    int signal = 0;
    sigwait(&stop, &signal);
    return kExitOk;
}
#endif

int RunLlrp(const LlrpOptions& options) {
#ifdef VELMORA_HAVE_GATEWAY
    if (!options.config.empty()) return RunConfigured(options);
#endif
    if (options.sim == !options.reader.empty())
        throw UsageError("name the reader with --reader URI, or use --sim (or --config FILE)");
    std::string error;
    const auto address = llrp::ParseListenAddress(options.listen, error);
    if (!address) throw UsageError("--listen: " + error);

    // The simulated reader at a reader's own pace, as `velmora serve --sim` runs it.
    const std::string uri = options.sim ? "sim:?realistic=1" : options.reader;
    velmora::Reader reader = OpenReader(uri);

    llrp::ReaderApiPort port(reader, options.antennas);
    llrp::SystemClock clock;
    llrp::Server server(port, clock, Logger(options, ""));
    if (!server.Listen(*address, error)) throw Failure(error);
    Announce("", uri, *address, server.port());
    std::cerr << "velmora llrp: Ctrl-C stops\n";

    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);  // a client that goes away must not end the endpoint
#endif
    server.Serve(stop_requested);
    return kExitOk;
}

}  // namespace

void Register_llrp(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<LlrpOptions>();
    CLI::App* command =
        tool.Add(app, "llrp", "Serve an LLRP 1.0.1 reader endpoint in front of a reader",
                 [options] { return RunLlrp(*options); });
    command
        ->add_option("--reader", options->reader,
                     "The reader, e.g. serial:/dev/ttyUSB0 or tcp://192.168.1.190:6000")
        ->type_name("URI");
    command->add_flag("--sim", options->sim,
                      "Serve the simulated reader (in-process, at a reader's own pace)");
#ifdef VELMORA_HAVE_GATEWAY
    command
        ->add_option("--config", options->config,
                     "The gateway's configuration file: serve every reader that has an llrp "
                     "address there")
        ->type_name("FILE");
#endif
    options->listen_given =
        command->add_option("--listen", options->listen, "Where LLRP clients connect")
            ->capture_default_str()
            ->type_name("HOST:PORT");
    command
        ->add_option("--antennas", options->antennas,
                     "The reader's antenna ports (default: the highest antenna it is set to use)")
        ->check(CLI::Range(1, 8))
        ->type_name("N");
    command->add_flag("--quiet", options->quiet, "Do not report client connections on stderr");
    command->footer(
        "The first line printed says where it listens. With --config, one line per reader:\n"
        "llrp NAME HOST:PORT, for each reader of the file that has an llrp address.");
}

}  // namespace velmora::tool
