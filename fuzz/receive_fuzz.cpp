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
    const std::uint8_t scan_time = in.Byte();
    const std::uint8_t at_mode = in.Byte() % 4;

    FuzzLink& fuzz_link = FuzzLink::Get();
    fuzz_link.Begin(flags);
    velmora::link::ExchangeState& exchange = velmora::link::Exchange();
    exchange.scanTime = scan_time;
    exchange.scanTimeFlag = (flags & kScanTimeFlag) != 0 ? 1 : 0;
    exchange.atReceiveMode = at_mode;

    // Serial and TCP: the bytes simply arrive. USB hands over bytes only after a send.
    fuzz_link.Answer(AnswerScript(in, flags, 0), !fuzz_link.usb());
    if (fuzz_link.usb()) {
        unsigned char request[] = {0x04, 0xFF, 0x21, 0x19, 0x95};
        SendDataToPort(request, sizeof request, fuzz_link.handle());
    }

    Fence fence;
    unsigned char* buffer = fence.Bytes(kDestination);
    int* count = fence.Scalar<int>(-7);
    const int result = kReceives[which](buffer, count, fuzz_link.handle());
    const bool at_off_serial = which == 6 && fuzz_link.handle() != FuzzLink::kSerialPort;
    Expect(at_off_serial ? result == VELMORA_ERR_INVALID_HANDLE
                         : result == VELMORA_OK || result == VELMORA_ERR_COMM,
           "receive result is 0 or 0x30 (0x37 for the AT receive off serial)");
    Expect(*count >= 0 && *count <= static_cast<int>(kDestination), "count within the buffer");
    return 0;
}
