// The one process-wide lock. Every exported function of the C interface holds it for the
// whole call, so callers on several threads are served one exchange at a time. It is
// recursive because some exported functions call others. The reader API does not take it:
// a reader runs the commands on its own context (exchange_context.h) under its own lock.
#pragma once

#include <mutex>

namespace velmora::link {

std::recursive_mutex& ApiMutex() noexcept;

class ApiLock {
  public:
    ApiLock() : guard_(ApiMutex()) {}

  private:
    std::unique_lock<std::recursive_mutex> guard_;
};

// True when any of the pointers is null: the entry points refuse such calls with 0xFF
// before anything is sent.
template <typename... Pointers>
constexpr bool AnyNull(const Pointers*... pointers) noexcept {
    return ((pointers == nullptr) || ...);
}

}  // namespace velmora::link
