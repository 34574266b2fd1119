// Simulated USB readers behind the USB driver seam (VelmoraUsbDriver of include/velmora.h).
// Each device has its own reader (or shares one) and answers the four control requests:
//   0x220000 send a frame (input: the frame bytes)
//   0x220004 take the received bytes (output: up to the buffer size)
//   0x220008 count of received bytes waiting (output: 4 bytes, little-endian)
//   0x220014 initialise, sent once after the open (input: 4 bytes of 0)
// Answers become "received bytes" once their delays (and fault pauses) have passed in real
// time. A send that a `usbstall` fault rule hits does not finish: the call waits its whole
// wait time and gives -1, and the reader sees nothing of it. Unknown codes, closed devices and
// buffers too small for the count give -3.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <velmora.h>
#include "sim/reader_link.h"

namespace velmora::sim {

namespace usb_code {
inline constexpr unsigned int kSend = 0x220000;
inline constexpr unsigned int kTakeBytes = 0x220004;
inline constexpr unsigned int kCountWaiting = 0x220008;
inline constexpr unsigned int kInitialise = 0x220014;
}  // namespace usb_code

class UsbDeviceSet {
  public:
    UsbDeviceSet();
    UsbDeviceSet(const UsbDeviceSet&) = delete;
    UsbDeviceSet& operator=(const UsbDeviceSet&) = delete;

    // Adds a device (enumerated at the next free interface index); returns that index.
    std::size_t AddDevice(std::shared_ptr<SimulatedReader> reader);
    std::size_t size();

    // The driver to install in the library; valid as long as this set lives.
    const VelmoraUsbDriver* driver() const { return &driver_; }

    // Faults of the device set itself.
    void FailEnumeration(bool fail);
    void FailOpen(std::size_t index, bool fail);
    bool IsOpen(std::size_t index);
    bool IsInitialised(std::size_t index);

  private:
    struct Device {
        std::shared_ptr<SimulatedReader> reader;
        std::unique_ptr<ReaderLink> link;
        std::deque<std::pair<TimePoint, Bytes>> outgoing;  // (ready at, bytes)
        bool open = false;
        bool initialised = false;
        bool fail_open = false;
    };

    static int BeginEnumeration(void* context);
    static int OpenDevice(void* context, int index, intptr_t* device);
    static void EndEnumeration(void* context);
    static int CloseDevice(void* context, intptr_t device);
    static int Control(void* context, intptr_t device, unsigned int code, const void* input,
                       unsigned int input_length, void* output, unsigned int output_length,
                       unsigned int* transferred, unsigned int wait_ms);

    int Send(Device& device, const void* input, unsigned int length, unsigned int* transferred,
             unsigned int wait_ms, std::unique_lock<std::mutex>& lock);
    void Queue(Device& device, std::vector<Reply>&& replies, TimePoint now);
    static std::size_t ReadyBytes(const Device& device, TimePoint now);

    std::mutex mutex_;
    std::vector<std::unique_ptr<Device>> devices_;
    bool fail_enumeration_ = false;
    VelmoraUsbDriver driver_{};
};

}  // namespace velmora::sim
