// Every receive operation fed an arbitrary train of chunks on the scripted serial link.
//   byte 0  flags (fuzz_support.h)
//   byte 1  which receive operation (mod 7)
//   byte 2  scan time (units of 100 ms; used with kScanTimeFlag)
//   byte 3  AT receive selector (mod 4)
//   rest    the answer script
// The destination is exactly the 6000 bytes every caller provides.
#include <velmora.h>

#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "link/exchange_state.h"

namespace {

using Receive = int (*)(unsigned char*, int*, int);
constexpr Receive kReceives[] = {
    GetDataFromPort,  GetInventoryDataFromPort1, GetBufferDataFromPort, GetDataFromPort_buff,
    GetDataFromPort1, GetDataFromPort2,          ATGetDataFromPort};
constexpr std::size_t kDestination = 6000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora::fuzz;
    FuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    const std::uint8_t which = in.Byte() % std::size(kReceives);
    const std::uint8_t scanTime = in.Byte();
    const std::uint8_t atMode = in.Byte() % 4;

    FuzzLink& fuzzLink = FuzzLink::Get();
    fuzzLink.Begin(flags);
    velmora::link::ExchangeState& exchange = velmora::link::Exchange();
    exchange.scanTime = scanTime;
    exchange.scanTimeFlag = (flags & kScanTimeFlag) != 0 ? 1 : 0;
    exchange.atReceiveMode = atMode;

    // Serial and TCP: the bytes simply arrive. USB hands over bytes only after a send.
    fuzzLink.Answer(AnswerScript(in, flags, 0), !fuzzLink.usb());
    if (fuzzLink.usb()) {
        unsigned char request[] = {0x04, 0xFF, 0x21, 0x19, 0x95};
        SendDataToPort(request, sizeof request, fuzzLink.handle());
    }

    Fence fence;
    unsigned char* buffer = fence.Bytes(kDestination);
    int* count = fence.Scalar<int>(-7);
    const int result = kReceives[which](buffer, count, fuzzLink.handle());
    const bool atOffSerial = which == 6 && fuzzLink.handle() != FuzzLink::kSerialPort;
    Expect(atOffSerial ? result == VELMORA_ERR_INVALID_HANDLE
                       : result == VELMORA_OK || result == VELMORA_ERR_COMM,
           "receive result is 0 or 0x30 (0x37 for the AT receive off serial)");
    Expect(*count >= 0 && *count <= static_cast<int>(kDestination), "count within the buffer");
    return 0;
}
