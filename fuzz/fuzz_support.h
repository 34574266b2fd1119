// Shared pieces of the fuzz targets: a reader over the fuzzer's bytes, the scripted link the
// library talks to, the answer script that the input describes, and caller buffers fenced
// so that a write past their promised size is caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/scripted_platform.h"
#include "tests/support/scripted_usb_driver.h"

namespace velmora::fuzz {

using testing::Bytes;

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16() | (U16() << 16)); }
    // Up to `count` bytes (fewer at the end of the input).
    Bytes Take(std::size_t count);
    std::size_t remaining() const { return size_ - pos_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Flags of the first input byte.
inline constexpr std::uint8_t kRepairFrames = 0x01;  // fix each frame's Len and CRC
inline constexpr std::uint8_t kRepairEcho = 0x02;    // and its reCmd to the Cmd sent
inline constexpr std::uint8_t kLogFrames = 0x04;     // frame log on for the link
inline constexpr std::uint8_t kScanTimeFlag = 0x08;  // receive limits from the scan time
inline constexpr std::uint8_t kTcpLink = 0x10;       // the link is TCP rather than serial
inline constexpr std::uint8_t kUsbLink = 0x20;       // the link is USB (before kTcpLink)

// One chunk of an answer: due `delayMs` after the previous chunk (the first after the
// request, or after the start of the receive).
struct TimedChunk {
    std::uint32_t delayMs;
    Bytes bytes;
};

// The answer the rest of the input describes, as records
//   [size - 1] [timing] [size bytes]
// timing: low 6 bits x 40 ms before the frame; high 2 bits how the frame is cut
// (whole, two halves, byte by byte, a third then the rest 30 ms later). With
// kRepairFrames each frame gets Len = size - 1 and its CRC; with kRepairEcho also
// reCmd = `cmd`.
std::vector<TimedChunk> AnswerScript(FuzzInput& in, std::uint8_t flags, std::uint8_t cmd);

// The scripted OS, installed once for the whole run, with one link open on a scripted
// reader: COM 3 (OpenCom), or with kTcpLink TCP port 6000 (OpenNet), or with kUsbLink the
// USB device in slot 1 (OpenUSB, through a scripted USB driver); no identification.
// Begin() gives a fresh reader and a reset library for each input.
class FuzzLink {
  public:
    static constexpr int kSerialPort = 3;
    static constexpr int kTcpPort = 6000;
    static constexpr int kUsbHandle = 256;
    static FuzzLink& Get();

    // Closes what the last input opened, restores the shared state and opens the link anew.
    void Begin(std::uint8_t flags);
    // The handle of the link Begin() opened.
    int handle() const { return handle_; }
    bool usb() const { return handle_ == kUsbHandle; }

    // The reader's answer to the next request, or (`unasked`; serial and TCP only) bytes
    // that arrive from now on without one.
    void Answer(std::vector<TimedChunk> chunks, bool unasked);

  private:
    FuzzLink();
    std::unique_ptr<testing::ScriptedPlatform> platform_;
    std::unique_ptr<testing::ScriptedUsbDriver> usbDriver_;
    testing::ScriptedPeer* reader_ = nullptr;
    testing::ScriptedUsbDevice* usbDevice_ = nullptr;
    int handle_ = kSerialPort;
};

// Caller buffers, each allocated on the heap at exactly the size the call promises to
// respect, so that AddressSanitizer reports any byte written or read beyond it. Filled
// with a pattern; released when the fence goes away.
class Fence {
  public:
    std::uint8_t* Bytes(std::size_t size, std::uint8_t fill = 0xA5);
    template <typename T>
    T* Scalar(T value = T{}) {
        auto* p = reinterpret_cast<T*>(Bytes(sizeof(T)));
        *p = value;
        return p;
    }
    // Stops the run when a byte of the buffer `p` of `size` bytes (from Bytes()) past its
    // first `used` bytes is no longer the fill: the call wrote beyond what it reported.
    static void ExpectFillFrom(const std::uint8_t* p, std::size_t used, std::size_t size,
                               std::uint8_t fill = 0xA5);
    // A buffer the call reads, of exactly `size` bytes, filled from the input (zeros past
    // its end).
    std::uint8_t* Input(FuzzInput& in, std::size_t size);

    // Data bytes of the first answer frame (its Len - 5, at least 0): what a call that copies
    // every Data byte of the answer may write.
    std::size_t replyData = 0;

  private:
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
};

// Stops the run (a finding) when a result is not among those allowed.
void Expect(bool condition, const char* what);

// Stops the run when the `handed_out` bytes a multi-frame call gave the caller do not come
// wholly from leading frames of the answer in RxBuffer that lie whole in it, pass their
// CRC and carry reCmd `code`. `carried(frame, size)` is what one frame gives the caller.
void ExpectFromCheckedFrames(std::uint8_t code, std::size_t handed_out,
                             std::size_t (*carried)(const std::uint8_t* frame, std::size_t size));

}  // namespace velmora::fuzz
