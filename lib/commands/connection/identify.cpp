#include "connection/identify.h"

#include "codecs/frame/frame.h"
#include "link/exchange_state.h"
#include "link/frame_log.h"
#include "link/link_table.h"
#include "link/transaction.h"

namespace velmora::connection {

using namespace velmora::link;

namespace {
constexpr Command kIdentify{.code = kGetReaderInformation,
                            .scanTime = ScanTime::Untouched,
                            .addressBack = AddressBack::Never};
}  // namespace

bool Identify(std::uint8_t address, int handle) noexcept {
    const ExchangeContext context = TableContext(handle);
    if (ExchangeFrame(kIdentify, Request{}, address, context) != kOk) return false;
    std::uint8_t ignored = address;
    return FinishTransaction(kIdentify, &ignored, context, [](const Reply&) {}) == kOk;
}

void FinishOpen(int handle, std::uint8_t* address, bool uses_open_flag) noexcept {
    ExchangeState& exchange = Exchange();
    *address = exchange.rx[1];
    exchange.scanTime = exchange.rx[kResponseDataOffset + kScanTimeData];
    if (uses_open_flag) Links().openFlag[handle] = 1;
    ProbeLogSwitch(handle);
}

}  // namespace velmora::connection
