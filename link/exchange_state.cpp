#include "link/exchange_state.h"

namespace velmora::link {
namespace {
ExchangeState g_exchange{};  // zero when the library is loaded
}  // namespace

ExchangeState& Exchange() noexcept {
    return g_exchange;
}

std::uint32_t ReceiveBaseMs() noexcept {
    return g_exchange.scanTimeFlag != 0 ? g_exchange.scanTime * 100u : 1000u;
}

}  // namespace velmora::link
