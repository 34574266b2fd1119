#include "tests/support/scripted_usb_driver.h"

#include <algorithm>
#include <cstring>

namespace velmora::testing {
namespace {

// A handle is this base plus the interface index, so the device at index 2 opens as 7002 and
// DeviceOf subtracts the base again.
constexpr intptr_t kFirstDevice = 7000;
constexpr unsigned int kSend = 0x220000;
constexpr unsigned int kTake = 0x220004;
constexpr unsigned int kCount = 0x220008;

}  // namespace

void ScriptedUsbDevice::AnswerNextSend(Bytes answer, std::uint32_t delay_ms) {
    script_.Prepare(std::move(answer), delay_ms);
}

void ScriptedUsbDevice::AnswerNextSendInChunks(std::vector<Bytes> chunks,
                                               std::vector<std::uint32_t> delays) {
    script_.PrepareInChunks(std::move(chunks), std::move(delays));
}

// Includes sends that ended in a scripted fault, because Control records a request before it looks
// at the fault.
std::vector<Bytes> ScriptedUsbDevice::Sends() const {
    std::vector<Bytes> sends;
    for (const Request& request : requests_) {
        if (request.code == kSend) sends.push_back(request.input);
    }
    return sends;
}

std::size_t ScriptedUsbDevice::Waiting() const {
    std::size_t total = 0;
    for (const Chunk& chunk : pending_) {
        if (chunk.due <= platform_->now) total += chunk.bytes.size();
    }
    return total;
}

ScriptedUsbDriver::ScriptedUsbDriver(ScriptedPlatform& platform) : platform_(platform) {
    table_ =
        VelmoraUsbDriver{this, BeginEnumeration, OpenDevice, EndEnumeration, CloseDevice, Control};
}

ScriptedUsbDevice& ScriptedUsbDriver::AddDevice() {
    // Each device has its own allocation, so references returned earlier stay valid when the
    // vector grows.
    devices_.push_back(std::make_unique<ScriptedUsbDevice>());
    devices_.back()->platform_ = &platform_;
    return *devices_.back();
}

void ScriptedUsbDriver::AddGap() {
    // The null entry takes up an index, so devices added later keep their place after the gap.
    devices_.push_back(nullptr);
}

// Null for a handle out of range, a gap or a device that is not open, so callers need a single
// check.
ScriptedUsbDevice* ScriptedUsbDriver::DeviceOf(intptr_t device) {
    const intptr_t index = device - kFirstDevice;
    if (index < 0 || index >= static_cast<intptr_t>(devices_.size())) return nullptr;
    ScriptedUsbDevice* found = devices_[static_cast<std::size_t>(index)].get();
    return found != nullptr && found->isOpen ? found : nullptr;
}

int ScriptedUsbDriver::BeginEnumeration(void* context) {
    auto& self = *static_cast<ScriptedUsbDriver*>(context);
    if (self.enumerationFails) return 1;
    self.enumerations++;
    self.enumerating = true;
    return 0;
}

// Returns 1 for an index past the end or a gap and 2 for a refused open; `*device` is written only
// on success.
int ScriptedUsbDriver::OpenDevice(void* context, int index, intptr_t* device) {
    auto& self = *static_cast<ScriptedUsbDriver*>(context);
    if (index < 0 || index >= static_cast<int>(self.devices_.size()) ||
        self.devices_[static_cast<std::size_t>(index)] == nullptr) {
        return 1;
    }
    ScriptedUsbDevice& found = *self.devices_[static_cast<std::size_t>(index)];
    if (found.refuseOpen) return 2;
    // The reader's driver lets a device be opened more than once, as its sharing allows.
    found.isOpen = true;
    found.opens++;
    *device = kFirstDevice + index;
    return 0;
}

void ScriptedUsbDriver::EndEnumeration(void* context) {
    static_cast<ScriptedUsbDriver*>(context)->enumerating = false;
}

int ScriptedUsbDriver::CloseDevice(void* context, intptr_t device) {
    auto& self = *static_cast<ScriptedUsbDriver*>(context);
    ScriptedUsbDevice* found = self.DeviceOf(device);
    if (found == nullptr) return 1;
    found->isOpen = false;
    found->closes++;
    return 0;
}

int ScriptedUsbDriver::Control(void* context, intptr_t device, unsigned int code, const void* input,
                               unsigned int input_length, void* output, unsigned int output_length,
                               unsigned int* transferred, unsigned int wait_ms) {
    auto& self = *static_cast<ScriptedUsbDriver*>(context);
    ScriptedUsbDevice* found = self.DeviceOf(device);
    *transferred = 0;
    if (found == nullptr) return -3;
    const auto* in = static_cast<const std::uint8_t*>(input);
    found->requests_.push_back(
        {code, in != nullptr ? Bytes(in, in + input_length) : Bytes{}, output_length, wait_ms});
    const int fault = code == kSend    ? found->sendResult
                      : code == kCount ? found->countResult
                      : code == kTake  ? found->takeResult
                                       : 0;
    if (fault == -1 || fault == -2) self.platform_.now += wait_ms;
    if (fault != 0) return fault;

    ScriptedPlatform& platform = self.platform_;
    if (code == kSend) {
        found->script_.Release(platform.now, found->pending_);
        *transferred = input_length;
    } else if (code == kCount) {
        const auto waiting = static_cast<std::uint32_t>(found->Waiting());
        if (output_length >= sizeof waiting) {
            std::memcpy(output, &waiting, sizeof waiting);
            *transferred = sizeof waiting;
        }
    } else if (code == kTake) {
        auto* out = static_cast<std::uint8_t*>(output);
        unsigned int moved = 0;
        while (moved < output_length && !found->pending_.empty() &&
               found->pending_.front().due <= platform.now) {
            Bytes& bytes = found->pending_.front().bytes;
            const auto n = std::min<std::size_t>(output_length - moved, bytes.size());
            std::memcpy(out + moved, bytes.data(), n);
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(n));
            if (bytes.empty()) found->pending_.pop_front();
            moved += static_cast<unsigned int>(n);
        }
        *transferred = moved;
    }
    return 0;
}

}  // namespace velmora::testing
