/*
 * Plays a reader on the master side of a pseudo-terminal. A background thread collects incoming
 * bytes, cuts them into frames by their length byte, records each one and writes back what the
 * callback returns, delayed or split if so set. The recorded requests are shared with the test
 * under a mutex, the timing and the stop flag through atomics.
 */
#include "tests/support/pty_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace velmora::testing {
namespace {

void SleepFor(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Repeats after a short write until all bytes are out, and gives up silently on an error.
void WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n <= 0) return;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

}  // namespace

// The scan time is the eighth data byte; the other values are only filler.
Bytes IdentificationAnswer(std::uint8_t address, std::uint8_t scan_time) {
    return Response(address, 0x21, 0x00, {1, 2, 3, 4, 5, 6, 7, scan_time, 9, 10, 11, 12});
}

PtyReader::PtyReader(std::function<Bytes(const Bytes&)> respond) : respond_(std::move(respond)) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave side can be opened only after the grant and the unlock.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    path_ = ptsname(master_);
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    tcgetattr(slave_, &settings);
    // Without raw mode the terminal would echo, translate or hold back bytes, and binary frames
    // would not arrive as sent.
    cfmakeraw(&settings);
    tcsetattr(slave_, TCSANOW, &settings);
    // Started last, because the thread uses the descriptor set up above.
    thread_ = std::thread([this] { Serve(); });
}

PtyReader::~PtyReader() {
    // The thread must have ended before the descriptors are closed. It looks at the flag between
    // polls of at most 20 ms.
    stop_ = true;
    thread_.join();
    close(slave_);
    close(master_);
}

std::vector<Bytes> PtyReader::requests() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void PtyReader::SetTiming(std::uint32_t delay_ms, std::uint32_t split_pause_ms) {
    delayMs_ = delay_ms;
    splitPauseMs_ = split_pause_ms;
}

void PtyReader::Answer(const Bytes& request) {
    {
        // The lock is released before the callback runs, so the callback may itself call
        // requests().
        const std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }
    const Bytes answer = respond_(request);
    if (answer.empty()) return;
    SleepFor(delayMs_);
    const std::uint32_t pause = splitPauseMs_;
    if (pause == 0 || answer.size() < 2) {
        WriteAll(master_, answer.data(), answer.size());
        return;
    }
    // For an odd size the second part is longer: 5 bytes go out as 2 and 3.
    const std::size_t half = answer.size() / 2;
    WriteAll(master_, answer.data(), half);
    SleepFor(pause);
    WriteAll(master_, answer.data() + half, answer.size() - half);
}

void PtyReader::Serve() {
    Bytes pending;
    while (!stop_) {
        pollfd entry{master_, POLLIN, 0};
        if (poll(&entry, 1, 20) <= 0 || (entry.revents & POLLIN) == 0) continue;
        std::uint8_t chunk[512];
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) {
            SleepFor(5);
            continue;
        }
        // One read may bring part of a frame or several frames, so bytes stay here until a frame
        // is complete. With Len 4 that takes 5 bytes.
        pending.insert(pending.end(), chunk, chunk + n);
        // Requests are framed by their Len byte.
        while (!pending.empty() && pending.size() >= static_cast<std::size_t>(pending[0]) + 1) {
            const auto size = static_cast<std::size_t>(pending[0]) + 1;
            const Bytes request(pending.begin(), pending.begin() + static_cast<long>(size));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(size));
            Answer(request);
        }
    }
}

}  // namespace velmora::testing
