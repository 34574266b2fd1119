// Which exchange state and which link the commands run on.
//
// The C interface runs every command on the process-wide exchange state and the link table,
// under the process-wide lock. A reader of the reader API runs the very same commands on its
// own state and its own link: for the length of one call it makes its context the current
// one of the calling thread (ContextScope). While a context is current, Exchange() is its
// state, every handle is served by its transport, frames go to its frame hook instead of the
// process-wide log and trace, and the exported entry points take no process-wide lock (the
// reader holds its own), so different readers run in parallel.
#pragma once

#include <cstdint>

namespace velmora::link {

struct ExchangeState;
struct Transport;
enum class FrameDirection : std::uint8_t;

struct ExchangeContext {
    ExchangeState* exchange;
    const Transport* transport;
    std::uint8_t* atWorkArea;  // receive::kAtWorkArea bytes
    // Every frame sent and every chunk received while the context is current.
    void (*frameHook)(ExchangeContext& context, FrameDirection direction, const std::uint8_t* bytes,
                      int count);
};

// The context current on this thread; null: the process-wide state.
ExchangeContext* CurrentContext() noexcept;

// Makes `context` current on this thread until the scope ends (the previous one then).
class ContextScope {
  public:
    explicit ContextScope(ExchangeContext& context) noexcept;
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

  private:
    ExchangeContext* previous_;
};

}  // namespace velmora::link
