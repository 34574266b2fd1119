#include "fuzz/fuzz_support.h"

#include <velmora.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/frame/crc.h"
#include "codecs/frame/frame.h"
#include "link/exchange_state.h"
#include "link/link_table.h"

namespace velmora::fuzz {

// Gives fewer bytes than asked when the input runs out: 10 requested with 4 left returns 4.
Bytes FuzzInput::Take(std::size_t count) {
    const std::size_t n = std::min(count, size_ - pos_);
    Bytes out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
}

std::vector<TimedChunk> AnswerScript(FuzzInput& in, std::uint8_t flags, std::uint8_t cmd) {
    std::vector<TimedChunk> chunks;
    while (in.remaining() > 0) {
        // Sizes run from 1 to 256, so the Len byte of a repaired frame, size - 1, still fits in a
        // byte.
        const std::size_t size = static_cast<std::size_t>(in.Byte()) + 1;
        const std::uint8_t timing = in.Byte();
        Bytes frame = in.Take(size);
        // Three bytes are the least that hold Len and a two-byte CRC. The echo needs five, or byte
        // 2 would belong to the CRC. The CRC is computed last because it covers the bytes just
        // changed.
        if ((flags & kRepairFrames) != 0 && frame.size() >= 3) {
            frame[0] = static_cast<std::uint8_t>(frame.size() - 1);
            if ((flags & kRepairEcho) != 0 && frame.size() >= 5) frame[2] = cmd;
            link::AppendCrc(frame.data(), frame.size() - 2);
        }
        // The low six bits give 0 to 2520 ms and the top two choose the split. A timing of 0x45
        // means 200 ms and two halves; 7 bytes then arrive as 3 and, 5 ms later, 4.
        const std::uint32_t delay = (timing & 0x3Fu) * 40u;
        const std::size_t cut = frame.size();
        switch (timing >> 6) {
            case 0:
                chunks.push_back({delay, std::move(frame)});
                break;
            case 1:
                chunks.push_back({delay, Bytes(frame.begin(), frame.begin() + cut / 2)});
                chunks.push_back({5, Bytes(frame.begin() + cut / 2, frame.end())});
                break;
            case 2:
                for (std::size_t i = 0; i < cut; ++i)
                    chunks.push_back({i == 0 ? delay : 1, Bytes{frame[i]}});
                break;
            default:
                chunks.push_back({delay, Bytes(frame.begin(), frame.begin() + cut / 3)});
                chunks.push_back({30, Bytes(frame.begin() + cut / 3, frame.end())});
                break;
        }
    }
    // Empty chunks arise when a one-byte frame is split or the input ends right after a timing
    // byte.
    std::erase_if(chunks, [](const TimedChunk& c) { return c.bytes.empty(); });
    return chunks;
}

FuzzLink& FuzzLink::Get() {
    static FuzzLink link;
    return link;
}

FuzzLink::FuzzLink()
    : platform_(std::make_unique<testing::ScriptedPlatform>()),
      usbDriver_(std::make_unique<testing::ScriptedUsbDriver>(*platform_)) {
    usbDevice_ = &usbDriver_->AddDevice();
    Expect(SetUsbDriver(&usbDriver_->table()) == 0, "the scripted USB driver installs");
}

// All three transports are closed whatever the last input used. The exchange state outlives a
// call, so without the reset a result could depend on earlier inputs. With both link flags set,
// USB wins; with neither, the link is serial.
void FuzzLink::Begin(std::uint8_t flags) {
    CloseComPort();
    CloseNetPort(kTcpPort);
    CloseUSBPort(kUsbHandle);
    link::ExchangeState& exchange = link::Exchange();
    exchange.rxLength = 0;
    exchange.scanTime = 0;
    exchange.scanTimeFlag = 0;
    exchange.atReceiveMode = 0;
    exchange.txSecretCount = 0;
    std::memset(exchange.rx, 0, sizeof exchange.rx);
    platform_->files.clear();
    platform_->sleeps.clear();
    if ((flags & kUsbLink) != 0) {
        // A fresh device each time, so nothing prepared or pending carries over.
        usbDriver_ = std::make_unique<testing::ScriptedUsbDriver>(*platform_);
        usbDevice_ = &usbDriver_->AddDevice();
        Expect(SetUsbDriver(&usbDriver_->table()) == 0, "the scripted USB driver installs");
        int slot = 0;
        Expect(OpenUSB(&slot) == 0 && slot == 1, "OpenUSB on the scripted device");
        handle_ = kUsbHandle;
    } else if ((flags & kTcpLink) != 0) {
        reader_ = &platform_->AddTcpPeer("10.0.0.7", kTcpPort);
        handle_ = kTcpPort;
        Expect(OpenNet(kTcpPort, "10.0.0.7") == 0, "OpenNet to the scripted reader");
        link::Links().openFlag[kTcpPort] = 1;  // as OpenNetPort leaves it, so it closes
    } else {
        reader_ = &platform_->AddSerial("scripted:COM3");
        handle_ = kSerialPort;
        Expect(OpenCom(kSerialPort, VELMORA_BAUD_57600) == 0, "OpenCom on the scripted reader");
    }
    // Must follow the branches, which set handle_. It is written in both cases so that a flag from
    // an earlier input does not stay on.
    link::Links().logFlag[handle_] = (flags & kLogFrames) != 0 ? 1 : 0;
}

void FuzzLink::Answer(std::vector<TimedChunk> chunks, bool unasked) {
    std::vector<velmora::fuzz::Bytes> bytes;
    std::vector<std::uint32_t> delays;
    for (TimedChunk& chunk : chunks) {
        bytes.push_back(std::move(chunk.bytes));
        delays.push_back(chunk.delayMs);
    }
    if (usb()) {
        if (!unasked) usbDevice_->AnswerNextSendInChunks(std::move(bytes), std::move(delays));
    } else if (unasked) {
        // Chunk delays are relative to the chunk before, while Arrive gets running totals: 200, 5
        // and 30 become 200, 205 and 235.
        std::uint32_t at = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            reader_->Arrive(std::move(bytes[i]), at += delays[i]);
    } else {
        reader_->AnswerNextWriteInChunks(std::move(bytes), std::move(delays));
    }
}

std::uint8_t* Fence::Bytes(std::size_t size, std::uint8_t fill) {
    // A zero-size buffer still gets an allocation, so that any access to it is caught.
    auto block = std::make_unique<std::uint8_t[]>(size);
    std::memset(block.get(), fill, size);
    // The fence owns the block. Growth of blocks_ moves only the owning pointers, so addresses
    // given out earlier stay valid.
    blocks_.push_back(std::move(block));
    return blocks_.back().get();
}

std::uint8_t* Fence::Input(FuzzInput& in, std::size_t size) {
    std::uint8_t* p = Bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = in.Byte();
    return p;
}

void Fence::ExpectFillFrom(const std::uint8_t* p, std::size_t used, std::size_t size,
                           std::uint8_t fill) {
    for (std::size_t i = used; i < size; ++i)
        Expect(p[i] == fill, "nothing written past the length the call reported");
}

// A plain function and not assert, because callers put calls such as OpenCom inside the condition
// and those must run in every build.
void Expect(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void ExpectFromCheckedFrames(std::uint8_t code, std::size_t handed_out,
                             std::size_t (*carried)(const std::uint8_t* frame, std::size_t size)) {
    const link::ExchangeState& exchange = link::Exchange();
    const std::size_t count = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(exchange.rxLength, 0)), link::kRxBufferSize);
    std::size_t offset = 0;
    std::size_t covered = 0;
    while (covered < handed_out) {
        Expect(count - offset > link::frame::kStatus, "handed-out data lie in whole frames");
        const std::uint8_t* frame = exchange.rx + offset;
        const std::size_t size = static_cast<std::size_t>(frame[link::frame::kLen]) + 1;
        Expect(size <= count - offset, "handed-out data lie in whole frames");
        Expect(link::FrameCrcIntact(frame, size) && frame[link::frame::kCmd] == code,
               "handed-out data come from frames that pass their CRC and reCmd checks");
        covered += carried(frame, size);
        offset += size;
    }
    Expect(covered == handed_out, "handed-out data end at a frame boundary");
}

}  // namespace velmora::fuzz
