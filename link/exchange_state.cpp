/*
 * Keeps the single exchange state that sending, receiving and logging work on; GetLastReceiveCount
 * takes the API lock before reading it.
 */
#include "link/exchange_state.h"

#include <cstring>

namespace velmora::link {
namespace {
ExchangeState g_exchange{};  // zero when the library is loaded
}  // namespace

ExchangeState& Exchange() noexcept {
    return g_exchange;
}

void StartFreshTcpReceive() noexcept {
    g_exchange.rxLength = 0;
    std::memset(g_exchange.rx, 0, sizeof g_exchange.rx);
}

// A scanTime of 20 gives 2000 ms when the flag is set; otherwise the base is 1000 ms.
std::uint32_t ReceiveBaseMs() noexcept {
    return g_exchange.scanTimeFlag != 0 ? g_exchange.scanTime * 100u : 1000u;
}

}  // namespace velmora::link
