#include "sim/posix/stream_session.h"
#include "sim/wire_speed.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace velmora::sim::posix {

StreamSession::StreamSession(int fd, std::shared_ptr<SimulatedReader> reader,
                             const std::atomic<bool>& stop)
    : fd_(fd), link_(std::move(reader)), stop_(stop) {}

bool StreamSession::Pause(Clock::duration duration) {
    const TimePoint end = Clock::now() + duration;
    while (!stop_.load()) {
        const TimePoint now = Clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, Milliseconds(10)));
    }
    return false;
}

// A socket is written with MSG_NOSIGNAL, so a client that went away ends the session
// instead of raising SIGPIPE in the host process; a pty is written as a file.
ssize_t StreamSession::WriteSome(const std::uint8_t* bytes, std::size_t count) {
    if (!notSocket_) {
        const ssize_t n = ::send(fd_, bytes, count, MSG_NOSIGNAL);
        if (n >= 0 || errno != ENOTSOCK) return n;
        notSocket_ = true;
    }
    return ::write(fd_, bytes, count);
}

bool StreamSession::WriteAll(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = WriteSome(bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 50);
            if (stop_.load()) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Writes each byte when it has gone out at `baud`, so the peer sees the answer arrive at the
// line's pace (a few bytes a write: the sleeps are short, never longer than one write's worth).
bool StreamSession::WritePaced(const Bytes& bytes, unsigned baud) {
    const TimePoint start = std::max(Clock::now(), sent_until_);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const TimePoint now = Clock::now();
        std::size_t due = bytes.size();
        const auto per_byte = WireTime(1, baud);
        if (now < start + WireTime(bytes.size(), baud)) {
            due = static_cast<std::size_t>((now - start) / per_byte);
        }
        if (due > done) {
            if (!WriteAll(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(done),
                                bytes.begin() + static_cast<std::ptrdiff_t>(due)))) {
                return false;
            }
            done = due;
            continue;
        }
        if (stop_.load()) return false;
        std::this_thread::sleep_until(start + WireTime(done + 1, baud));
    }
    sent_until_ = start + WireTime(bytes.size(), baud);
    return true;
}

bool StreamSession::Send(std::vector<Reply>&& replies, End& end) {
    for (Reply& reply : replies) {
        // A chunk's delay counts from when the one before it began to leave (sim/reply.h), a
        // gap's from when it has gone out.
        TimePoint due = Clock::now();
        for (const Chunk& chunk : reply.chunks) {
            due = (chunk.gap ? std::max(Clock::now(), sent_until_) : due) + chunk.delay;
            const auto wait = due - Clock::now();
            if (wait.count() > 0 && !Pause(wait)) {
                end = End::kStopped;
                return false;
            }
            const unsigned baud = Rate();
            if (!(baud ? WritePaced(chunk.bytes, baud) : WriteAll(chunk.bytes))) {
                end = stop_.load() ? End::kStopped : End::kError;
                return false;
            }
        }
        if (reply.baud_index && on_baud_) on_baud_(*reply.baud_index);
        if (reply.close_connection) {
            end = End::kCloseRequested;
            return false;
        }
    }
    return true;
}

StreamSession::End StreamSession::Run() {
    std::uint8_t buffer[512];
    End end = End::kStopped;
    // Whether a host holds the line's other end (a pty's slave may be closed for a while):
    // what the reader sends unasked meanwhile is lost, as on a serial line nobody listens to,
    // not kept for whoever opens it next.
    bool line_held = true;
    while (!stop_.load()) {
        const TimePoint now = Clock::now();
        const auto wait = std::chrono::duration_cast<Milliseconds>(link_.NextWake(now) - now);
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(wait.count()) + 1);
        if (ready < 0 && errno != EINTR) return End::kError;
        line_held = ready <= 0 || (p.revents & (POLLHUP | POLLERR)) == 0;
        if (ready > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n == 0) return End::kPeerClosed;
            if (n < 0) {
                if (errno != EAGAIN && errno != EINTR && errno != EIO) return End::kError;
                // EIO: the pty's other side is closed for now; wait for it to come back.
                if (errno == EIO) {
                    line_held = false;
                    std::this_thread::sleep_for(Milliseconds(20));
                }
            } else {
                // At the line's rate the bytes are all in only when the last would have come.
                TimePoint arrived = Clock::now();
                if (const unsigned baud = Rate()) {
                    received_until_ = std::max(arrived, received_until_) +
                                      WireTime(static_cast<std::size_t>(n), baud);
                    arrived = received_until_;
                    if (!Pause(arrived - Clock::now())) return End::kStopped;
                }
                if (!Send(link_.Receive(ByteView(buffer, static_cast<std::size_t>(n)), arrived),
                          end)) {
                    return end;
                }
            }
        } else if (ready > 0 && (p.revents & (POLLHUP | POLLERR))) {
            std::this_thread::sleep_for(Milliseconds(20));
        }
        std::vector<Reply> unasked = link_.Tick(Clock::now());
        if (unread_ && unread_() > kUnreadLimit) line_held = false;
        if (line_held && !Send(std::move(unasked), end)) return end;
    }
    return End::kStopped;
}

}  // namespace velmora::sim::posix
