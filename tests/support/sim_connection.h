// The real library connected to a simulated reader, over a pseudo-terminal (OpenComPort on a
// COM number bound to the pty with SetComPortDevice) or over loopback TCP (OpenNetPort), so
// that one test body runs on both transports. Header-only: only suites that are built
// together with the simulated reader include it.
#pragma once

#include <velmora.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "sim/posix/pty_server.h"
#include "sim/posix/tcp_server.h"
#include "sim/simulated_reader.h"
#include "sim/tag_file.h"

namespace velmora::testing {

enum class SimTransport { kPty, kTcp };

inline void PrintTo(SimTransport transport, std::ostream* out) {
    *out << (transport == SimTransport::kPty ? "pty" : "tcp");
}
inline std::string TransportName(const ::testing::TestParamInfo<SimTransport>& info) {
    return info.param == SimTransport::kPty ? "Pty" : "Tcp";
}

// One simulated reader served on one transport, and the library's link to it.
class SimConnection {
  public:
    static constexpr char kLoopback[] = "127.0.0.1";

    SimConnection(SimTransport transport, std::shared_ptr<sim::SimulatedReader> reader, int comPort)
        : transport_(transport), reader_(std::move(reader)), comPort_(comPort) {
        if (transport_ == SimTransport::kPty) {
            pty_ = std::make_unique<sim::posix::PtyServer>(reader_);
            SetComPortDevice(comPort_, pty_->Start().c_str());
        } else {
            tcp_ = std::make_unique<sim::posix::TcpServer>(reader_);
            tcpPort_ = tcp_->Start(0);
        }
    }
    ~SimConnection() {
        Close();
        if (pty_) {
            SetComPortDevice(comPort_, nullptr);
            pty_->Stop();
        }
        if (tcp_) tcp_->Stop();
    }
    SimConnection(const SimConnection&) = delete;
    SimConnection& operator=(const SimConnection&) = delete;

    // Opens the link and identifies the reader at `*address` (0xFF: any); the library's
    // open result.
    int Open(unsigned char* address, unsigned char baudIndex = VELMORA_BAUD_57600) {
        const int result = serial() ? OpenComPort(comPort_, address, baudIndex, &handle_)
                                    : OpenNetPort(tcpPort_, kLoopback, address, &handle_);
        open_ = result == 0;
        return result;
    }
    void Close() {
        if (!open_) return;
        if (serial()) {
            CloseSpecComPort(handle_);
        } else {
            CloseNetPort(handle_);
        }
        open_ = false;
    }

    bool serial() const { return transport_ == SimTransport::kPty; }
    int handle() const { return handle_; }
    sim::posix::PtyServer* pty() { return pty_.get(); }

  private:
    SimTransport transport_;
    std::shared_ptr<sim::SimulatedReader> reader_;
    int comPort_;
    std::unique_ptr<sim::posix::PtyServer> pty_;
    std::unique_ptr<sim::posix::TcpServer> tcp_;
    std::uint16_t tcpPort_ = 0;
    int handle_ = -1;
    bool open_ = false;
};

// A parameterised fixture: a fresh simulated reader with the sample tags of sim/tags.json,
// opened on the transport of the test's parameter before every test.
class SimReaderTest : public ::testing::TestWithParam<SimTransport> {
  protected:
    static constexpr int kComPort = 45;

    void SetUp() override {
        reader_ = std::make_shared<sim::SimulatedReader>();
        reader_->WithState([](sim::ReaderState& s) {
            ASSERT_TRUE(sim::LoadTagFile(VELMORA_SIM_TAG_FILE, s.field, nullptr));
        });
        link_ = std::make_unique<SimConnection>(GetParam(), reader_, kComPort);
        address_ = 0xFF;
        ASSERT_EQ(link_->Open(&address_), 0);
        handle_ = link_->handle();
    }
    void TearDown() override { link_.reset(); }

    // Runs `f` on the reader's state (set-up and inspection).
    template <typename F>
    decltype(auto) State(F&& f) {
        return reader_->WithState(std::forward<F>(f));
    }
    sim::ReaderSettings Settings() {
        return State([](sim::ReaderState& s) { return s.settings; });
    }
    bool Serial() const { return GetParam() == SimTransport::kPty; }

    std::shared_ptr<sim::SimulatedReader> reader_;
    std::unique_ptr<SimConnection> link_;
    unsigned char address_ = 0xFF;  // the reader's address, as the open found it
    int handle_ = -1;
};

}  // namespace velmora::testing
