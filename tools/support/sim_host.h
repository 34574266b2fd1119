// The simulated readers inside the tool's own process, for --sim, `velmora sim` and
// `velmora demo`: velmora::sim::SimulatedReader objects served on pseudo-terminals (which the
// library then opens as serial ports, through the real serial path) or on TCP ports, by the
// simulator's own servers. What they are is a velmora::sim::SimConfig, filled by the same
// option parser as the `sim:` URI of the reader API.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_config.h"

namespace velmora::sim {
class SimulatedReader;
namespace posix {
class PtyServer;
class TcpServer;
}  // namespace posix
}  // namespace velmora::sim

namespace velmora::tool {

using SimSetup = velmora::sim::SimConfig;

class SimHost {
  public:
    // Builds the readers; throws a UsageError for a tag file, scenario or fault rule it
    // cannot take.
    explicit SimHost(const SimSetup& setup);
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // Serves every reader as the setup says (ptys, or TCP ports from setup.tcp on
    // setup.listen) and returns one line per reader: "pty /dev/pts/7", "tcp 127.0.0.1:6000".
    // Throws a Failure when the system gives no pty or port.
    std::vector<std::string> Serve();
    // The first reader alone: the pty's slave path, or the bound TCP port on 127.0.0.1.
    std::string ServePty();
    std::uint16_t ServeTcp(std::uint16_t port);
    void Stop();

    velmora::sim::SimulatedReader& reader(std::size_t index = 0) { return *readers_.at(index); }

  private:
    std::string ServePtyOf(std::size_t index);
    std::uint16_t ServeTcpOf(std::size_t index, std::uint16_t port, const std::string& address);

    SimSetup setup_;
    std::vector<std::shared_ptr<velmora::sim::SimulatedReader>> readers_;
    std::vector<std::unique_ptr<velmora::sim::posix::PtyServer>> ptys_;
    std::vector<std::unique_ptr<velmora::sim::posix::TcpServer>> tcps_;
};

// The sample tag file built into the tool (sim/tags.json of its source tree).
const char* SampleTagsJson();

}  // namespace velmora::tool
