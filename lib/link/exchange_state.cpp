#include "link/exchange_state.h"

#include <cstring>

#include "link/exchange_context.h"

namespace velmora::link {
namespace {
ExchangeState g_exchange{};  // zero when the library is loaded
}  // namespace

ExchangeState& Exchange() noexcept {
    ExchangeContext* context = CurrentContext();
    return context != nullptr ? *context->exchange : g_exchange;
}

void StartFreshTcpReceive() noexcept {
    ExchangeState& exchange = Exchange();
    exchange.rxLength = 0;
    std::memset(exchange.rx, 0, sizeof exchange.rx);
}

std::uint32_t ReceiveBaseMs() noexcept {
    const ExchangeState& exchange = Exchange();
    return exchange.scanTimeFlag != 0 ? exchange.scanTime * 100u : 1000u;
}

}  // namespace velmora::link
