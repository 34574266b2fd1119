// velmora llrp: an LLRP 1.0.1 reader endpoint in front of one reader, so that software
// written for network RFID readers (LLRP clients, middleware) can use it unchanged. Serves
// one client at a time until Ctrl-C (or SIGTERM). The first line on stdout says where:
//   llrp 127.0.0.1:5084
// It listens on loopback unless --listen names another address; LLRP has no
// authentication, so anyone who reaches the port drives the reader.
#include <csignal>
#include <iostream>

#include "gateway/llrp/reader_api_port.h"
#include "gateway/llrp/server.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

struct LlrpOptions {
    std::string reader;
    bool sim = false;
    std::string listen = "127.0.0.1:5084";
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

int RunLlrp(const LlrpOptions& options) {
    if (options.sim == !options.reader.empty())
        throw UsageError("name the reader with --reader URI, or use --sim");
    std::string error;
    const auto address = llrp::ParseListenAddress(options.listen, error);
    if (!address) throw UsageError("--listen: " + error);

    const std::string uri = options.sim ? "sim:" : options.reader;
    velmora::Reader reader;
    try {
        reader = velmora::Reader::Open(uri);
    } catch (const velmora::Error& failed) {
        throw Failure(std::string("cannot open the reader: ") + failed.what());
    }

    llrp::ReaderApiPort port(reader, options.antennas);
    llrp::SystemClock clock;
    llrp::Server server(port, clock, [&](const std::string& line) {
        if (!options.quiet) std::cerr << "velmora llrp: " << line << "\n";
    });
    if (!server.Listen(*address, error)) throw Failure(error);
    const std::string where =
        (address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host) +
        ":" + std::to_string(server.port());
    std::cout << "llrp " << where << std::endl;
    if (!IsLoopback(address->host)) {
        std::cerr << "velmora llrp: warning: " << where
                  << " is reachable from other hosts, and LLRP has no authentication\n";
    }
    std::cerr << "velmora llrp: " << uri << " answers LLRP on " << where << "   (Ctrl-C stops)\n";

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
    command->add_flag("--sim", options->sim, "Serve the simulated reader (in-process)");
    command->add_option("--listen", options->listen, "Where LLRP clients connect")
        ->capture_default_str()
        ->type_name("HOST:PORT");
    command
        ->add_option("--antennas", options->antennas,
                     "The reader's antenna ports (default: the highest antenna it is set to use)")
        ->check(CLI::Range(1, 8))
        ->type_name("N");
    command->add_flag("--quiet", options->quiet, "Do not report client connections on stderr");
}

}  // namespace velmora::tool
