// velmora sim: serve the simulated reader until Ctrl-C (or SIGTERM), on a pseudo-terminal
// (the default) or on a TCP port of 127.0.0.1. The first line on stdout says where:
//   pty /dev/pts/7
//   tcp 127.0.0.1:6000
// Another shell then reaches it with `velmora --port /dev/pts/7 ...` or
// `velmora --tcp 127.0.0.1:6000 ...`.
#include <pthread.h>
#include <csignal>
#include <iostream>
#include <optional>

#include "support/hex.h"
#include "support/sim_host.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

struct SimOptions {
    std::optional<int> tcp;
    bool pty = false;
    std::string tags;
    bool no_tags = false;
    std::vector<std::string> faults;
    std::string address = "0x00";
    int scan_time = 10;
};

int RunSim(const SimOptions& options) {
    if (options.tcp && options.pty) throw UsageError("serve on --tcp PORT or on --pty, not both");
    const auto address = ParseNumber(options.address, 0xFE);
    if (!address) throw UsageError("--address needs a byte value from 0 to 0xFE");
    SimSetup setup;
    setup.tag_file = options.tags;
    setup.no_tags = options.no_tags;
    setup.faults = options.faults;
    setup.address = static_cast<std::uint8_t>(*address);
    setup.scan_time = static_cast<std::uint8_t>(options.scan_time);

    // The stop signals are taken with sigwait: block them before the servers' threads start,
    // so that those threads inherit the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // A client that goes away while an answer is being written must not end the server.
    std::signal(SIGPIPE, SIG_IGN);

    SimHost host(setup);
    if (options.tcp) {
        const std::uint16_t port = host.ServeTcp(static_cast<std::uint16_t>(*options.tcp));
        std::cout << "tcp 127.0.0.1:" << port << std::endl;
        std::cerr << "velmora: simulated reader listening; try: velmora --tcp 127.0.0.1:" << port
                  << " info   (Ctrl-C stops)\n";
    } else {
        const std::string path = host.ServePty();
        std::cout << "pty " << path << std::endl;
        std::cerr << "velmora: simulated reader listening; try: velmora --port " << path
                  << " info   (Ctrl-C stops)\n";
    }
    int signal = 0;
    sigwait(&stop, &signal);
    host.Stop();
    return kExitOk;
}

}  // namespace

void Register_sim(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<SimOptions>();
    CLI::App* command = tool.Add(app, "sim", "Serve the simulated reader until stopped",
                                 [options] { return RunSim(*options); });
    command->add_option("--tcp", options->tcp, "Serve on 127.0.0.1:PORT (0: any free port)")
        ->type_name("PORT")
        ->check(CLI::Range(0, 65535));
    command->add_flag("--pty", options->pty, "Serve on a pseudo-terminal (the default)");
    command
        ->add_option("--tags", options->tags, "JSON tag file (default: the sample tags built in)")
        ->type_name("FILE");
    command->add_flag("--no-tags", options->no_tags, "Start with an empty field");
    command
        ->add_option("--fault", options->faults,
                     "Spoil answers, e.g. cmd=0x21,times=2,silent or crc or delay=1500 or "
                     "split=3:20 (repeatable)")
        ->type_name("RULE");
    command->add_option("--address", options->address, "The reader's address")
        ->capture_default_str()
        ->type_name("A");
    command->add_option("--scan-time", options->scan_time, "Inventory scan time, units of 100 ms")
        ->check(CLI::Range(0, 255))
        ->capture_default_str();
}

}  // namespace velmora::tool
