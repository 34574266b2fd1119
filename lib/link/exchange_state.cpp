#include "link/exchange_state.h"

#include <cstring>

namespace velmora::link {
namespace {
ExchangeState g_exchange{};  // zero when the library is loaded
}  // namespace

ExchangeState& Exchange() noexcept {
    return g_exchange;
}

void StartFreshTcpReceive(ExchangeState& exchange) noexcept {
    exchange.rxLength = 0;
    std::memset(exchange.rx, 0, sizeof exchange.rx);
}

std::uint32_t ReceiveBaseMs(const ExchangeState& exchange) noexcept {
    return exchange.scanTimeFlag != 0 ? exchange.scanTime * 100u : 1000u;
}

}  // namespace velmora::link
