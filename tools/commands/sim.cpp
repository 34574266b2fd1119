// velmora sim: serve simulated readers until Ctrl-C (or SIGTERM), on pseudo-terminals (the
// default) or on TCP ports (of 127.0.0.1 unless --listen says otherwise). One line on stdout
// per reader says where:
//   pty /dev/pts/7
//   tcp 127.0.0.1:6000
// Another shell then reaches it with `velmora --port /dev/pts/7 ...` or
// `velmora --tcp 127.0.0.1:6000 ...`. The options are those of velmora::sim::SimOptions(),
// parsed by the same code as the `sim:` URI.
#include <pthread.h>
#include <csignal>
#include <iostream>

#include "sim/sim_cli.h"
#include "support/sim_host.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

SimSetup SetupFrom(const sim::SimArguments& arguments) {
    SimSetup setup;
    std::string error;
    if (!sim::SimConfigFrom(arguments, setup, &error)) throw UsageError(error);
    return setup;
}

int RunSim(const sim::SimArguments& arguments) {
    const SimSetup setup = SetupFrom(arguments);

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
    const std::vector<std::string> lines = host.Serve();
    for (const std::string& line : lines)
        std::cout << line << "\n";
    std::cout.flush();
    const std::string& first = lines.front();
    const bool tcp = first.rfind("tcp ", 0) == 0;
    std::string where = first.substr(4);
    // A server on every interface is reached on this host through loopback.
    if (tcp && setup.listen == "0.0.0.0") where = "127.0.0.1" + where.substr(where.find(':'));
    std::cerr << "velmora: simulated reader" << (lines.size() > 1 ? "s" : "")
              << " listening; try: velmora " << (tcp ? "--tcp " : "--port ") << where
              << " info   (Ctrl-C stops)\n";
    if (tcp && setup.listen.rfind("127.", 0) != 0) {
        std::cerr << "velmora: listening on " << setup.listen
                  << ": any host that reaches this one can drive the simulated reader (it has "
                     "no authentication)\n";
    }
    int signal = 0;
    sigwait(&stop, &signal);
    host.Stop();
    return kExitOk;
}

}  // namespace

void Register_sim(CLI::App& app, Tool& tool) {
    auto arguments = std::make_shared<sim::SimArguments>();
    CLI::App* command = tool.Add(app, "sim", "Serve the simulated reader until stopped",
                                 [arguments] { return RunSim(*arguments); });
    sim::AddSimOptions(*command, *arguments);
}

}  // namespace velmora::tool
