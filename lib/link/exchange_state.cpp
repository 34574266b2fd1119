#include "link/exchange_state.h"

#include <cstring>

#include "link/exchange_context.h"
#include "link/receive_policy.h"

namespace velmora::link {
namespace {
ExchangeState g_exchange{};                       // zero when the library is loaded
std::uint8_t g_atWorkArea[receive::kAtWorkArea];  // the C interface's AT receives
}  // namespace

ExchangeState& Exchange() noexcept {
    return g_exchange;
}

ExchangeContext TableContext(int handle) noexcept {
    return {.exchange = &g_exchange, .atWorkArea = g_atWorkArea, .link = Resolve(handle)};
}

void StartFreshTcpReceive(ExchangeState& exchange) noexcept {
    exchange.rxLength = 0;
    std::memset(exchange.rx, 0, sizeof exchange.rx);
}

std::uint32_t ReceiveBaseMs(const ExchangeState& exchange) noexcept {
    return exchange.scanTimeFlag != 0 ? exchange.scanTime * 100u : 1000u;
}

}  // namespace velmora::link
