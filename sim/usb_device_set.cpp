#include "sim/usb_device_set.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "sim/wire_speed.h"

namespace velmora::sim {

UsbDeviceSet::UsbDeviceSet() {
    // The table holds this object's address, so a copy of it would still call back into this set.
    driver_.context = this;
    driver_.begin_enumeration = &UsbDeviceSet::BeginEnumeration;
    driver_.open_device = &UsbDeviceSet::OpenDevice;
    driver_.end_enumeration = &UsbDeviceSet::EndEnumeration;
    driver_.close_device = &UsbDeviceSet::CloseDevice;
    driver_.control = &UsbDeviceSet::Control;
}

std::size_t UsbDeviceSet::AddDevice(std::shared_ptr<SimulatedReader> reader) {
    std::lock_guard lock(mutex_);
    auto device = std::make_unique<Device>();
    // Copied before the next line moves it: device and link share one reader, which Queue and Send
    // ask for the wire rate.
    device->reader = reader;
    device->link = std::make_unique<ReaderLink>(std::move(reader));
    devices_.push_back(std::move(device));
    // Devices are only appended, so an index or handle stays good for the life of the set.
    return devices_.size() - 1;
}

std::size_t UsbDeviceSet::size() {
    std::lock_guard lock(mutex_);
    return devices_.size();
}

void UsbDeviceSet::FailEnumeration(bool fail) {
    std::lock_guard lock(mutex_);
    fail_enumeration_ = fail;
}

void UsbDeviceSet::FailOpen(std::size_t index, bool fail) {
    std::lock_guard lock(mutex_);
    if (index < devices_.size()) devices_[index]->fail_open = fail;
}

bool UsbDeviceSet::IsOpen(std::size_t index) {
    std::lock_guard lock(mutex_);
    return index < devices_.size() && devices_[index]->open;
}

bool UsbDeviceSet::IsInitialised(std::size_t index) {
    std::lock_guard lock(mutex_);
    return index < devices_.size() && devices_[index]->initialised;
}

int UsbDeviceSet::BeginEnumeration(void* context) {
    auto* self = static_cast<UsbDeviceSet*>(context);
    std::lock_guard lock(self->mutex_);
    return self->fail_enumeration_ ? 1 : 0;
}

int UsbDeviceSet::OpenDevice(void* context, int index, intptr_t* device) {
    auto* self = static_cast<UsbDeviceSet*>(context);
    std::lock_guard lock(self->mutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= self->devices_.size()) return 1;
    Device& d = *self->devices_[static_cast<std::size_t>(index)];
    if (d.fail_open || device == nullptr) return 2;
    // Opening, even of a device already open, drops unread answers and makes the initialise
    // request count as not yet sent. Index 0 gives handle 1, so 0 is no device's handle.
    d.open = true;
    d.initialised = false;
    d.outgoing.clear();
    *device = static_cast<intptr_t>(index) + 1;
    return 0;
}

void UsbDeviceSet::EndEnumeration(void*) {}

int UsbDeviceSet::CloseDevice(void* context, intptr_t device) {
    auto* self = static_cast<UsbDeviceSet*>(context);
    std::lock_guard lock(self->mutex_);
    if (device < 1 || static_cast<std::size_t>(device) > self->devices_.size()) return 1;
    Device& d = *self->devices_[static_cast<std::size_t>(device - 1)];
    // A second close gives 1. `initialised` keeps its value until the next open.
    if (!d.open) return 1;
    d.open = false;
    d.outgoing.clear();
    return 0;
}

void UsbDeviceSet::Queue(Device& device, std::vector<Reply>&& replies, TimePoint now) {
    TimePoint at = now;  // when the bytes so far are all there
    if (!device.outgoing.empty()) at = std::max(at, device.outgoing.back().first);
    const unsigned rate = device.reader->StreamWireRate();
    for (Reply& reply : replies) {
        TimePoint due = at;  // when the chunk at hand is ready to leave (sim/reply.h)
        for (Chunk& chunk : reply.chunks) {
            due = (chunk.gap ? at : due) + chunk.delay;
            // With wire speed a chunk is there once its last byte would have come.
            at = std::max(at, due) + WireTime(chunk.bytes.size(), rate);
            device.outgoing.emplace_back(at, std::move(chunk.bytes));
        }
    }
}

std::size_t UsbDeviceSet::ReadyBytes(const Device& device, TimePoint now) {
    std::size_t count = 0;
    for (const auto& [ready_at, bytes] : device.outgoing) {
        if (ready_at > now) break;
        count += bytes.size();
    }
    return count;
}

int UsbDeviceSet::Send(Device& device, const void* input, unsigned int length,
                       unsigned int* transferred, unsigned int wait_ms,
                       std::unique_lock<std::mutex>& lock) {
    const auto* bytes = static_cast<const std::uint8_t*>(input);
    if (bytes == nullptr && length != 0) return -3;
    // With wire speed the request is in once its last byte would have arrived.
    const TimePoint now = Clock::now() + WireTime(length, device.reader->StreamWireRate());
    std::vector<Reply> replies = device.link->Receive(ByteView(bytes, length), now);
    // One send counts as one whole message, so the link is told of its end at once; those replies
    // follow the ones from Receive.
    std::vector<Reply> ended = device.link->EndOfMessage(now);
    for (Reply& reply : ended)
        replies.push_back(std::move(reply));
    const bool stalled =
        std::any_of(replies.begin(), replies.end(), [](const Reply& r) { return r.stall_send; });
    // One stalling reply discards them all, and `transferred` stays at the 0 Control set.
    if (stalled) {
        // The lock is given up before the sleep so that other calls can go on during the wait; the
        // device must not be touched after this.
        lock.unlock();
        std::this_thread::sleep_for(Milliseconds(wait_ms));
        return -1;
    }
    Queue(device, std::move(replies), now);
    if (transferred) *transferred = length;
    return 0;
}

int UsbDeviceSet::Control(void* context, intptr_t handle, unsigned int code, const void* input,
                          unsigned int input_length, void* output, unsigned int output_length,
                          unsigned int* transferred, unsigned int wait_ms) {
    auto* self = static_cast<UsbDeviceSet*>(context);
    std::unique_lock lock(self->mutex_);
    if (transferred) *transferred = 0;
    if (handle < 1 || static_cast<std::size_t>(handle) > self->devices_.size()) return -3;
    Device& device = *self->devices_[static_cast<std::size_t>(handle - 1)];
    if (!device.open) return -3;
    const TimePoint now = Clock::now();
    switch (code) {
        case usb_code::kInitialise:
            device.initialised = true;
            return 0;
        case usb_code::kSend:
            return self->Send(device, input, input_length, transferred, wait_ms, lock);
        case usb_code::kCountWaiting: {
            if (output == nullptr || output_length < 4) return -3;
            // Tick runs only here, so what it returns reaches `outgoing` when the caller asks for
            // the count, not when it takes bytes. It comes before the counting so that a chunk
            // ready at once is included.
            self->Queue(device, device.link->Tick(now), now);
            const auto count = static_cast<std::uint32_t>(ReadyBytes(device, now));
            const std::uint8_t le[4] = {
                static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
            std::memcpy(output, le, 4);
            if (transferred) *transferred = 4;
            return 0;
        }
        case usb_code::kTakeBytes: {
            if (output == nullptr && output_length != 0) return -3;
            auto* out = static_cast<std::uint8_t*>(output);
            std::size_t moved = 0;
            // A chunk larger than the room left is split: with 10 bytes ready and room for 4, 4 go
            // out and 6 stay in front under the same ready time. With nothing ready the call
            // succeeds with 0 bytes.
            while (!device.outgoing.empty() && device.outgoing.front().first <= now &&
                   moved < output_length) {
                Bytes& bytes = device.outgoing.front().second;
                const std::size_t take = std::min<std::size_t>(bytes.size(), output_length - moved);
                std::memcpy(out + moved, bytes.data(), take);
                moved += take;
                bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
                if (bytes.empty()) device.outgoing.pop_front();
            }
            if (transferred) *transferred = static_cast<unsigned int>(moved);
            return 0;
        }
        default:
            return -3;
    }
}

}  // namespace velmora::sim
