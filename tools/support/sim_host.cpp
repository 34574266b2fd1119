/*
 * Builds simulated readers in this process and serves them on pseudo-terminals or TCP ports. The
 * constructor creates the readers, and each serve call wraps one of them in a server that the host
 * keeps. Those servers stay in the host's lists until it is destroyed, and Stop, which the
 * destructor also calls, stops them all.
 */
#include "support/sim_host.h"

#include <stdexcept>

#include "sim/posix/pty_server.h"
#include "sim/posix/tcp_server.h"
#include "sim/reader_factory.h"
#include "sim/simulated_reader.h"
#include "support/failure.h"

namespace velmora::tool {

const char* SampleTagsJson() {
    // The included file supplies the returned expression, so it must contain string literals and
    // nothing else.
    return
#include "sample_tags.inc"
        ;
}

SimHost::SimHost(const SimSetup& setup) : setup_(setup) {
    std::string error;
    readers_ = velmora::sim::BuildReaders(setup, SampleTagsJson(), &error);
    if (readers_.empty()) throw UsageError(error);
}

SimHost::~SimHost() {
    Stop();
}

std::string SimHost::ServePtyOf(std::size_t index) {
    auto pty = std::make_unique<velmora::sim::posix::PtyServer>(readers_.at(index));
    try {
        std::string path = pty->Start();
        // Stored only after Start succeeds, so Stop never meets a server that failed to start.
        ptys_.push_back(std::move(pty));
        return path;
    } catch (const std::exception& e) {
        throw Failure(std::string("cannot start the simulated reader on a pseudo-terminal: ") +
                      e.what());
    }
}

std::uint16_t SimHost::ServeTcpOf(std::size_t index, std::uint16_t port,
                                  const std::string& address) {
    auto tcp = std::make_unique<velmora::sim::posix::TcpServer>(readers_.at(index));
    try {
        const std::uint16_t bound = tcp->Start(port, address);
        tcps_.push_back(std::move(tcp));
        return bound;
    } catch (const std::exception& e) {
        throw Failure("cannot serve the simulated reader on TCP port " + std::to_string(port) +
                      ": " + e.what() + " (another program may use it; try another port, or 0)");
    }
}

std::vector<std::string> SimHost::Serve() {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        if (setup_.tcp) {
            // Readers get consecutive ports: 6000 with three readers gives 6000, 6001 and 6002.
            // Port 0 is passed unchanged to each, and the line reports the port actually bound.
            const auto port = static_cast<std::uint16_t>(*setup_.tcp == 0 ? 0 : *setup_.tcp + i);
            lines.push_back("tcp " + setup_.listen + ":" +
                            std::to_string(ServeTcpOf(i, port, setup_.listen)));
        } else {
            lines.push_back("pty " + ServePtyOf(i));
        }
    }
    return lines;
}

std::string SimHost::ServePty() {
    return ServePtyOf(0);
}

std::uint16_t SimHost::ServeTcp(std::uint16_t port) {
    return ServeTcpOf(0, port, "127.0.0.1");
}

void SimHost::Stop() {
    for (auto& pty : ptys_)
        pty->Stop();
    for (auto& tcp : tcps_)
        tcp->Stop();
}

}  // namespace velmora::tool
