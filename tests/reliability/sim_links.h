// Links from the library to simulated readers over the real OS paths: a pseudo-terminal
// (opened as a COM port) or a loopback TCP connection, each reader with its own address,
// scan time and serial number so that an answer shows which reader gave it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/posix/pty_server.h"
#include "sim/posix/tcp_server.h"
#include "sim/simulated_reader.h"

namespace velmora::testing {

enum class SimTransport { Pty, Tcp };

class SimLink {
  public:
    // Starts a reader and opens the library's link to it (OpenComPort on COM `com_port` for
    // a pty, OpenNetPort for TCP). `ok()` tells whether the open succeeded.
    SimLink(SimTransport transport, int com_port, std::uint8_t reader_address,
            const sim::ReaderOptions& options = {});
    ~SimLink();
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    bool ok() const { return handle_ > 0; }
    int handle() const { return handle_; }
    std::uint8_t address() const { return address_; }
    std::uint32_t serialNumber() const { return serialNumber_; }
    std::uint8_t scanTime() const { return scanTime_; }
    SimTransport transport() const { return transport_; }
    sim::SimulatedReader& reader() { return *reader_; }

    // Opens the library's link again after Close() (also used for open/close cycles).
    int Open();
    int Close();

  private:
    SimTransport transport_;
    int comPort_;
    std::uint8_t address_;
    std::uint32_t serialNumber_;
    std::uint8_t scanTime_;
    std::shared_ptr<sim::SimulatedReader> reader_;
    std::unique_ptr<sim::posix::PtyServer> pty_;
    std::unique_ptr<sim::posix::TcpServer> tcp_;
    int handle_ = -1;
};

// One GetSeriaNo exchange: true when the answer is this link's reader's.
bool SerialNumberMatches(SimLink& link);
// One GetReaderInformation exchange: true when the answer is this link's reader's.
bool InformationMatches(SimLink& link);

// Resident memory of this process in kB, and the number of its open file descriptors.
long ResidentKb();
int OpenDescriptors();

}  // namespace velmora::testing
