// A reader played on the master side of a pseudo-terminal, so that the library's real
// serial path (open, termios, poll, read, write) runs against it. The library opens the
// slave side, bound to a COM number with SetComPortDevice.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/frames.h"

namespace velmora::testing {

class PtyReader {
  public:
    // `respond` gets every complete request frame and returns the bytes to send back
    // (empty: stay silent).
    explicit PtyReader(std::function<Bytes(const Bytes&)> respond);
    ~PtyReader();
    PtyReader(const PtyReader&) = delete;
    PtyReader& operator=(const PtyReader&) = delete;

    const std::string& path() const { return path_; }
    std::vector<Bytes> requests() const;
    // Delay before each answer, and a pause between its two halves (0: sent whole).
    void SetTiming(std::uint32_t delay_ms, std::uint32_t split_pause_ms);

  private:
    void Serve();
    void Answer(const Bytes& request);

    int master_ = -1;
    int slave_ = -1;  // held open so the line settings persist between opens
    std::string path_;
    std::function<Bytes(const Bytes&)> respond_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint32_t> delayMs_{0};
    std::atomic<std::uint32_t> splitPauseMs_{0};
    mutable std::mutex mutex_;
    std::vector<Bytes> requests_;
    std::thread thread_;
};

// An identification answer from a reader at `address` with the given scan time.
Bytes IdentificationAnswer(std::uint8_t address, std::uint8_t scan_time = 10);

}  // namespace velmora::testing
