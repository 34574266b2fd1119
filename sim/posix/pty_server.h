// Serves a simulated reader on a pseudo-terminal: the library opens the slave path as it
// opens a serial port. The server keeps a slave descriptor of its own open, so that the line
// stays up (and keeps its settings) while the library closes and reopens it. A pty has no real
// baud rate: a baud change (0x28) is kept as the line's state after the answer was written.
// With wire speed (ReaderOptions::wire_speed) the answers go at the rate the host set on the
// line (termios), so they follow the host's SetBaudRate.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "sim/simulated_reader.h"

namespace velmora::sim::posix {

class PtyServer {
  public:
    explicit PtyServer(std::shared_ptr<SimulatedReader> reader);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the pty and starts serving on a background thread; returns the slave path.
    // Throws std::runtime_error when no pty can be had.
    std::string Start();
    void Stop();

    const std::string& slave_path() const { return slave_path_; }
    std::uint8_t baud_index() const { return baud_index_.load(); }

  private:
    std::shared_ptr<SimulatedReader> reader_;
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint8_t> baud_index_{0};
    std::thread thread_;
};

}  // namespace velmora::sim::posix
