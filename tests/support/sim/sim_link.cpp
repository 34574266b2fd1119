#include "tests/support/sim/sim_link.h"

#include <unistd.h>
#include <velmora.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "sim/tag_file.h"

namespace velmora::testing {

std::string NameOf(SimLinkTransport transport) {
    switch (transport) {
        case SimLinkTransport::kPty:
            return "Pty";
        case SimLinkTransport::kTcp:
            return "Tcp";
        case SimLinkTransport::kUsb:
            return "Usb";
    }
    return "Unknown";
}

std::shared_ptr<sim::SimulatedReader> SampleReader() {
    auto reader = std::make_shared<sim::SimulatedReader>();
    reader->WithState([](sim::ReaderState& s) {
        // A failed load marks the test as failed but does not stop it, so the reader is still
        // returned.
        EXPECT_TRUE(sim::LoadTagFile(VELMORA_SIM_TAG_FILE, s.field, nullptr));
    });
    return reader;
}

std::uint16_t StartOnLowPort(sim::posix::TcpServer& server) {
    // Test processes run side by side: start at a port of this process and walk on when one
    // is taken.
    const int first = 10000 + static_cast<int>(::getpid() % 4000) * 2;
    // Process id 12345 gives 345 * 2, so ports 10690 to 10889 are tried. The highest start is
    // 17998, which keeps the last candidate at 18197, below 20000.
    for (int port = first; port < first + 200; ++port) {
        try {
            return server.Start(static_cast<std::uint16_t>(port));
        } catch (const std::runtime_error&) {
        }
    }
    throw std::runtime_error("no free TCP port below 20000");
}

SimLink::SimLink(SimLinkTransport transport, std::shared_ptr<sim::SimulatedReader> reader,
                 int com_port)
    : transport_(transport), reader_(std::move(reader)), comPort_(com_port) {
    switch (transport_) {
        case SimLinkTransport::kPty:
            pty_ = std::make_unique<sim::posix::PtyServer>(reader_);
            EXPECT_EQ(SetComPortDevice(comPort_, pty_->Start().c_str()), 0);
            break;
        case SimLinkTransport::kTcp:
            tcp_ = std::make_unique<sim::posix::TcpServer>(reader_);
            tcp_port_ = StartOnLowPort(*tcp_);
            break;
        case SimLinkTransport::kUsb:
            usb_ = std::make_unique<SimUsb>();
            usb_->Attach(reader_);
            break;
    }
}

SimLink::~SimLink() {
    Close();
    if (pty_) SetComPortDevice(comPort_, nullptr);
    usb_.reset();  // closes what is still open and restores the default driver
    if (tcp_) tcp_->Stop();
    if (pty_) pty_->Stop();
}

int SimLink::Open(unsigned char* address, unsigned char baud_index) {
    int result = 0x30;
    switch (transport_) {
        case SimLinkTransport::kPty:
            result = OpenComPort(comPort_, address, baud_index, &handle_);
            break;
        case SimLinkTransport::kTcp:
            result = OpenNetPort(tcp_port_, "127.0.0.1", address, &handle_);
            break;
        case SimLinkTransport::kUsb:
            result = OpenUSBPort(address, &handle_);
            break;
    }
    if (result == 0) address_ = *address;
    return result;
}

int SimLink::Open() {
    unsigned char address = 0xFF;
    return Open(&address);
}

int SimLink::Close() {
    switch (transport_) {
        case SimLinkTransport::kPty:
            return CloseSpecComPort(comPort_);
        case SimLinkTransport::kTcp:
            return CloseNetPort(tcp_port_);
        case SimLinkTransport::kUsb:
            return handle_ >= 256 ? CloseUSBPort(handle_) : 0x30;
    }
    return 0x30;
}

std::vector<std::vector<std::uint8_t>> CutFrames(const std::vector<std::uint8_t>& stream,
                                                 std::size_t* used) {
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t at = 0;
    // The Len byte does not count itself, so a frame takes Len + 1 bytes. For 2, a, b, 5, c the
    // first frame is 3 bytes; the next would need 6, so the loop ends with `*used` at 3. A Len of
    // 0 still advances by one byte.
    while (at < stream.size() && at + stream[at] + 1u <= stream.size()) {
        const std::size_t size = stream[at] + 1u;
        frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    if (used != nullptr) *used = at;
    return frames;
}

std::multiset<std::vector<std::uint8_t>> AnsweringEpcs(sim::SimulatedReader& reader,
                                                       std::uint8_t antenna_mask) {
    return reader.WithState([&](sim::ReaderState& s) {
        std::multiset<std::vector<std::uint8_t>> epcs;
        for (const sim::Gen2Tag& tag : s.field.gen2) {
            if (!sim::TagField::Answers(tag, antenna_mask)) continue;
            const auto epc = tag.Epc();
            epcs.emplace(epc.begin(), epc.end());
        }
        return epcs;
    });
}

}  // namespace velmora::testing
