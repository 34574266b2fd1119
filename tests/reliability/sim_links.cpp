/*
 * Runs a simulated reader behind a pseudo-terminal or loopback TCP server and opens the library's
 * link to it. Construction configures the reader, starts its server and opens the link; Close and
 * Open can then be repeated against the same running reader. The checks compare answers with the
 * identity given at construction, and the process figures come from /proc/self.
 */
#include "tests/reliability/sim_links.h"

#include <velmora.h>

#include <dirent.h>

#include <fstream>
#include <string>

namespace velmora::testing {

SimLink::SimLink(SimTransport transport, int com_port, std::uint8_t reader_address,
                 const sim::ReaderOptions& options)
    : transport_(transport),
      comPort_(com_port),
      address_(reader_address),
      serialNumber_(0xC0DE0000u + reader_address),
      scanTime_(static_cast<std::uint8_t>(3 + reader_address % 7)),
      reader_(std::make_shared<sim::SimulatedReader>(options)) {
    // Must precede Open(), which keeps the handle only if the reader reports this address.
    reader_->WithState([&](sim::ReaderState& s) {
        s.settings.address = address_;
        s.settings.scan_time = scanTime_;
        s.settings.serial_number = serialNumber_;
    });
    if (transport_ == SimTransport::Pty) {
        pty_ = std::make_unique<sim::posix::PtyServer>(reader_);
        // The COM number has to point at the pty before Open() uses it.
        SetComPortDevice(comPort_, pty_->Start().c_str());
    } else {
        tcp_ = std::make_unique<sim::posix::TcpServer>(reader_);
        tcp_->Start();
    }
    Open();
}

SimLink::~SimLink() {
    Close();
    if (transport_ == SimTransport::Pty) SetComPortDevice(comPort_, nullptr);
}

int SimLink::Open() {
    unsigned char address = 0xFF;
    int handle = -1;
    const int result = transport_ == SimTransport::Pty
                           ? OpenComPort(comPort_, &address, VELMORA_BAUD_57600, &handle)
                           : OpenNetPort(tcp_->port(), "127.0.0.1", &address, &handle);
    handle_ = result == 0 && address == address_ ? handle : -1;
    return result;
}

int SimLink::Close() {
    // Makes a repeated close harmless, as when the destructor follows an explicit Close().
    if (handle_ <= 0) return 0;
    const int result =
        transport_ == SimTransport::Pty ? CloseSpecComPort(handle_) : CloseNetPort(handle_);
    // Forgotten even if the close failed, so ok() turns false and no later call reuses the handle.
    handle_ = -1;
    return result;
}

bool SerialNumberMatches(SimLink& link) {
    unsigned char address = link.address();
    unsigned int serial = 0;
    return GetSeriaNo(&address, &serial, link.handle()) == 0 && serial == link.serialNumber() &&
           address == link.address();
}

bool InformationMatches(SimLink& link) {
    unsigned char address = 0xFF;
    unsigned short version = 0;
    unsigned char b[10] = {};
    return GetReaderInformation(&address, &version, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
                                &b[7], &b[8], &b[9], link.handle()) == 0 &&
           address == link.address() && b[5] == link.scanTime();
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        // Drops the rest of an unwanted line, with key as scratch space.
        std::getline(status, key);
    }
    return -1;
}

int OpenDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (readdir(dir) != nullptr)
        ++count;
    closedir(dir);
    // With only 0, 1 and 2 open beforehand, six entries are counted and 3 is returned.
    return count - 3;  // ".", ".." and the directory's own descriptor
}

}  // namespace velmora::testing
