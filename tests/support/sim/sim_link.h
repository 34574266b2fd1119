// The library linked to a simulated reader over one transport: a pseudo-terminal (the serial
// path), loopback TCP, or a USB device behind the USB driver seam. The reader starts with
// the sample tag field; tests reach its state and faults through reader().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "sim/posix/pty_server.h"
#include "sim/posix/tcp_server.h"
#include "sim/simulated_reader.h"
#include "tests/support/sim/sim_usb.h"

namespace velmora::testing {

enum class SimLinkTransport { kPty, kTcp, kUsb };

std::string NameOf(SimLinkTransport transport);
// Test-name suffixes for suites parameterised by transport.
inline std::string TransportName(const ::testing::TestParamInfo<SimLinkTransport>& info) {
    return NameOf(info.param);
}
inline std::ostream& operator<<(std::ostream& out, SimLinkTransport transport) {
    return out << NameOf(transport);
}

// A reader with the sample tags of sim/tags.json.
std::shared_ptr<sim::SimulatedReader> SampleReader();

// Starts `server` on a free port of 1024-19999 (the TCP handles active-mode reads accept);
// returns the port.
std::uint16_t StartOnLowPort(sim::posix::TcpServer& server);

class SimLink {
  public:
    static constexpr int kComPort = 45;

    explicit SimLink(SimLinkTransport transport,
                     std::shared_ptr<sim::SimulatedReader> reader = SampleReader(),
                     int com_port = kComPort);
    ~SimLink();
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    // Opens the library's link (OpenComPort, OpenNetPort, OpenUSBPort) with `*address`;
    // returns that function's result. handle() is the handle it wrote.
    int Open(unsigned char* address, unsigned char baud_index = 5 /* 57600 */);
    int Open();  // with address 0xFF; the reader's address then in address()
    // Closes the library's link with the transport's close function; returns its result.
    int Close();

    SimLinkTransport transport() const { return transport_; }
    int handle() const { return handle_; }
    unsigned char address() const { return address_; }
    sim::SimulatedReader& reader() { return *reader_; }
    std::uint16_t tcp_port() const { return tcp_port_; }
    sim::posix::PtyServer* pty() { return pty_.get(); }

  private:
    SimLinkTransport transport_;
    std::shared_ptr<sim::SimulatedReader> reader_;
    int comPort_;
    std::unique_ptr<sim::posix::PtyServer> pty_;
    std::unique_ptr<sim::posix::TcpServer> tcp_;
    std::unique_ptr<SimUsb> usb_;
    std::uint16_t tcp_port_ = 0;
    int handle_ = -1;
    unsigned char address_ = 0xFF;
};

// Frames of a byte stream, cut by their Len bytes; a torn frame at the end is left out.
std::vector<std::vector<std::uint8_t>> CutFrames(const std::vector<std::uint8_t>& stream,
                                                 std::size_t* used = nullptr);

// The EPCs of the sample tags that answer on `antenna_mask` now.
std::multiset<std::vector<std::uint8_t>> AnsweringEpcs(sim::SimulatedReader& reader,
                                                       std::uint8_t antenna_mask);

}  // namespace velmora::testing
