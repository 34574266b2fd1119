// A reader played on a loopback TCP socket by one thread that answers each request as soon
// as its last byte is in: no parser idle rules, no per-connection threads, so that what is
// measured against it (time per exchange, memory and descriptors over many connections) is
// the library's. Several clients may be connected at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "tests/support/frames.h"

namespace velmora::testing {

class FastTcpReader {
  public:
    // `respond` gets every complete request frame and returns the bytes to send back
    // (empty: stay silent).
    explicit FastTcpReader(std::function<Bytes(const Bytes&)> respond);
    ~FastTcpReader();
    FastTcpReader(const FastTcpReader&) = delete;
    FastTcpReader& operator=(const FastTcpReader&) = delete;

    std::uint16_t port() const { return port_; }
    std::uint64_t requests() const { return requests_.load(); }

  private:
    void Serve();

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::function<Bytes(const Bytes&)> respond_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> requests_{0};
    std::thread thread_;
};

}  // namespace velmora::testing
