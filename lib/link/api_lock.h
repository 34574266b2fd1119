// The one process-wide lock. Every exported function that touches the shared exchange
// state or the link table holds it for the whole call, so callers on several threads are
// served one exchange at a time. It is recursive because some exported functions call
// others; internal code never takes it. A call made for a reader of the reader API (a reader
// context is current, see exchange_context.h) holds that reader's lock instead and takes none.
#pragma once

#include <mutex>

#include "link/exchange_context.h"

namespace velmora::link {

std::recursive_mutex& ApiMutex() noexcept;

class ApiLock {
  public:
    ApiLock() {
        if (CurrentContext() == nullptr)
            guard_ = std::unique_lock<std::recursive_mutex>(ApiMutex());
    }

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
