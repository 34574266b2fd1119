// The raw clients the library is compared with: they write the same request and read the
// same answer from the same kind of peer with nothing but the system calls, waiting with
// poll() and stopping as soon as the expected number of bytes is in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/frames.h"

namespace velmora::bench {

class RawClient {
  public:
    // Connects to 127.0.0.1:`port` with TCP_NODELAY.
    static RawClient Tcp(std::uint16_t port);
    // Opens the pseudo-terminal slave at `path` in raw mode.
    static RawClient Pty(const std::string& path);
    RawClient(RawClient&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ~RawClient();

    bool ok() const { return fd_ >= 0; }
    // Writes `request` and reads until `answer_bytes` bytes are in, at most `read_size` bytes
    // per read; false on an error or after 2 s without them.
    bool Exchange(const testing::Bytes& request, std::size_t answer_bytes,
                  std::size_t read_size = sizeof(buffer_));

  private:
    explicit RawClient(int fd) : fd_(fd) {}
    int fd_;
    std::uint8_t buffer_[8192];
};

}  // namespace velmora::bench
