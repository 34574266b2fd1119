// The simulated reader inside the tool's own process, for --sim, `velmora sim` and
// `velmora demo`: a velmora::sim::SimulatedReader served on a pseudo-terminal (which the
// library then opens as a serial port, through the real serial path) or on a loopback TCP
// port, by the simulator's own servers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::sim {
class SimulatedReader;
namespace posix {
class PtyServer;
class TcpServer;
}  // namespace posix
}  // namespace velmora::sim

namespace velmora::tool {

struct SimSetup {
    std::string tag_file;  // empty: the sample tags built into the tool
    bool no_tags = false;
    std::vector<std::string> faults;  // fault rules, as `velmora sim --fault` takes them
    std::uint8_t address = 0x00;
    std::uint8_t scan_time = 10;
};

class SimHost {
  public:
    // Builds the reader; throws a UsageError for a tag file or fault rule it cannot take.
    explicit SimHost(const SimSetup& setup);
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // Starts serving; returns the pty's slave path, or the bound TCP port on 127.0.0.1.
    // Throw a Failure when the system gives no pty or port.
    std::string ServePty();
    std::uint16_t ServeTcp(std::uint16_t port);
    void Stop();

    velmora::sim::SimulatedReader& reader() { return *reader_; }

  private:
    std::shared_ptr<velmora::sim::SimulatedReader> reader_;
    std::unique_ptr<velmora::sim::posix::PtyServer> pty_;
    std::unique_ptr<velmora::sim::posix::TcpServer> tcp_;
};

// The sample tag file built into the tool (sim/tags.json of its source tree).
const char* SampleTagsJson();

}  // namespace velmora::tool
