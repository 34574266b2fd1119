/*
 * Opens a pseudo-terminal pair, puts both ends in raw mode and runs a StreamSession on the master
 * from a background thread until the stop flag is set. The session's callbacks reach back into the
 * server for the line rate, the unread count and the baud index. The descriptors therefore have to
 * outlive the thread, so Stop joins it before closing them.
 */
#include "sim/posix/pty_server.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "sim/posix/stream_session.h"

namespace velmora::sim::posix {
namespace {
// The rate the host set on the line (the library sets it at open and after SetBaudRate).
unsigned LineRate(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return 0;
    static constexpr std::pair<speed_t, unsigned> kRates[] = {
        {B300, 300},       {B600, 600},       {B1200, 1200},    {B2400, 2400},   {B4800, 4800},
        {B9600, 9600},     {B19200, 19200},   {B38400, 38400},  {B57600, 57600}, {B115200, 115200},
        {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    const speed_t speed = ::cfgetospeed(&settings);
    for (const auto& [code, rate] : kRates) {
        if (code == speed) return rate;
    }
    // A rate missing from the table gives 0, as a failed tcgetattr does, and the session then
    // writes without pacing.
    return 0;
}

// In cooked mode the terminal layer could echo, translate or act on bytes such as 0x03 or 0x0D
// inside a binary frame.
void MakeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return;
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
}
}  // namespace

PtyServer::PtyServer(std::shared_ptr<SimulatedReader> reader) : reader_(std::move(reader)) {
    baud_index_ = reader_->WithState([](ReaderState& s) { return s.settings.baud_index; });
}

PtyServer::~PtyServer() {
    Stop();
}

std::string PtyServer::Start() {
    // A second call while the thread is joinable opens nothing and returns the same path.
    if (thread_.joinable()) return slave_path_;
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) throw std::runtime_error("posix_openpt failed");
    char name[128] = {};
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        ::close(master_);
        // Reset so that a later Stop does not close a descriptor number that may have been reused.
        master_ = -1;
        throw std::runtime_error("cannot set up the pty");
    }
    slave_path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        ::close(master_);
        master_ = -1;
        throw std::runtime_error("cannot open the pty slave");
    }
    MakeRaw(master_);
    MakeRaw(slave_);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Stop leaves the flag set, so a restart must clear it before the session first tests it.
    stop_ = false;
    thread_ = std::thread([this] {
        StreamSession session(master_, reader_, stop_);
        session.OnBaudChange([this](std::uint8_t index) { baud_index_ = index; });
        // The server holds the slave open itself, so the master never sees a host leave: the
        // bytes waiting unread on the slave tell instead.
        session.UnreadBytes([this] {
            int waiting = 0;
            if (::ioctl(slave_, FIONREAD, &waiting) != 0 || waiting < 0) return std::size_t{0};
            return static_cast<std::size_t>(waiting);
        });
        if (reader_->options().wire_speed) session.LineRate([this] { return LineRate(slave_); });
        session.Run();
    });
    return slave_path_;
}

void PtyServer::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    // With both at -1 a repeated call, such as the destructor's after an explicit Stop, closes
    // nothing.
    slave_ = master_ = -1;
}

}  // namespace velmora::sim::posix
