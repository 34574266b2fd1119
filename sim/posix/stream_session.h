// Serves one byte stream (a pty master, a TCP connection) for a simulated reader: reads
// requests, writes the answers with their delays, runs the idle rules and active mode.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "sim/reader_link.h"

namespace velmora::sim::posix {

class StreamSession {
  public:
    enum class End { kStopped, kPeerClosed, kCloseRequested, kError };

    StreamSession(int fd, std::shared_ptr<SimulatedReader> reader, const std::atomic<bool>& stop);
    // Wire speed: the line's rate in baud now (0: bytes take no time). Requests then count as
    // complete when their last byte would have arrived, answers leave byte by byte.
    void LineRate(std::function<unsigned()> rate) { line_rate_ = std::move(rate); }
    // How many bytes the reader has sent that no host has read yet (a pty whose other end the
    // server holds open itself, so a host's absence shows no hang-up). While more than
    // kUnreadLimit wait, what the reader sends unasked is lost, as on a line nobody reads.
    void UnreadBytes(std::function<std::size_t()> unread) { unread_ = std::move(unread); }
    static constexpr std::size_t kUnreadLimit = 3072;
    // Called after an answer that changes the baud rate has been written.
    void OnBaudChange(std::function<void(std::uint8_t)> callback) {
        on_baud_ = std::move(callback);
    }
    End Run();

  private:
    bool Send(std::vector<Reply>&& replies, End& end);
    bool WriteAll(const Bytes& bytes);
    bool WritePaced(const Bytes& bytes, unsigned baud);
    unsigned Rate() const { return line_rate_ ? line_rate_() : 0; }
    ssize_t WriteSome(const std::uint8_t* bytes, std::size_t count);
    bool Pause(Clock::duration duration);  // false when stopped meanwhile

    int fd_;
    bool notSocket_ = false;
    ReaderLink link_;
    const std::atomic<bool>& stop_;
    std::function<void(std::uint8_t)> on_baud_;
    std::function<unsigned()> line_rate_;
    std::function<std::size_t()> unread_;
    TimePoint received_until_{};  // when the bytes read so far have come in at the line's rate
    TimePoint sent_until_{};      // when the bytes written so far have left
};

}  // namespace velmora::sim::posix
