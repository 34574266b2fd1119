// velmora-sim: serves simulated readers on pseudo-terminals or TCP ports until SIGINT or
// SIGTERM, and prints where each listens, one line each ("pty /dev/pts/7",
// "tcp 127.0.0.1:6000"). It takes the options of `velmora sim` (sim/sim_config.h).
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "sim/posix/pty_server.h"
#include "sim/posix/tcp_server.h"
#include "sim/reader_factory.h"
#include "sim/sim_cli.h"

int main(int argc, char** argv) {
    using namespace velmora::sim;
    CLI::App app{"Simulated UHF RFID reader: serves the reader's side of the frame protocol"};
    SimArguments arguments;
    AddSimOptions(app, arguments);
    CLI11_PARSE(app, argc, argv);

    SimConfig config;
    std::string error;
    if (!SimConfigFrom(arguments, config, &error)) {
        std::cerr << "velmora-sim: " << error << "\n";
        return 2;
    }
    const auto readers = BuildReaders(config, "", &error);
    if (readers.empty()) {
        std::cerr << "velmora-sim: " << error << "\n";
        return 2;
    }

    // Block the stop signals before any thread starts, then wait for one of them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::unique_ptr<posix::PtyServer>> ptys;
    std::vector<std::unique_ptr<posix::TcpServer>> tcps;
    try {
        for (std::size_t i = 0; i < readers.size(); ++i) {
            if (config.tcp) {
                tcps.push_back(std::make_unique<posix::TcpServer>(readers[i]));
                const auto port = static_cast<std::uint16_t>(*config.tcp ? *config.tcp + i : 0);
                std::cout << "tcp " << config.listen << ":"
                          << tcps.back()->Start(port, config.listen) << "\n";
            } else {
                ptys.push_back(std::make_unique<posix::PtyServer>(readers[i]));
                std::cout << "pty " << ptys.back()->Start() << "\n";
            }
        }
        std::cout.flush();
    } catch (const std::exception& e) {
        std::cerr << "velmora-sim: " << e.what() << "\n";
        return 1;
    }
    int received = 0;
    sigwait(&stop_signals, &received);
    for (auto& pty : ptys)
        pty->Stop();
    for (auto& tcp : tcps)
        tcp->Stop();
    return 0;
}
