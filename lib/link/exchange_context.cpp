#include "link/exchange_context.h"

namespace velmora::link {
namespace {
thread_local ExchangeContext* t_current = nullptr;
}  // namespace

ExchangeContext* CurrentContext() noexcept {
    return t_current;
}

ContextScope::ContextScope(ExchangeContext& context) noexcept : previous_(t_current) {
    t_current = &context;
}

ContextScope::~ContextScope() {
    t_current = previous_;
}

}  // namespace velmora::link
