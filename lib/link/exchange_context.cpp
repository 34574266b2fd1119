#include "link/exchange_context.h"

#include "link/receive_policy.h"

namespace velmora::link {
namespace {
std::uint8_t g_atWorkArea[receive::kAtWorkArea];  // the C interface's AT receives
}  // namespace

ExchangeContext TableContext(int handle) noexcept {
    return {.exchange = &Exchange(), .atWorkArea = g_atWorkArea, .link = Resolve(handle)};
}

}  // namespace velmora::link
