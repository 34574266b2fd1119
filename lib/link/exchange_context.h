// What a command runs on: an exchange state, the link it talks to, and where its frames go.
// Every command takes one as its last parameter.
//
// The C interface's entry points take the process-wide lock (ApiLock) and pass the table
// context of the caller's handle (TableContext): the process-wide exchange state, the link
// table's link for the handle, the process-wide frame log and trace. A reader of the reader
// API passes its own context, built once when its link is bound: its own exchange state, its
// own link, its own frame hook; it holds its own lock, so different readers run in parallel.
#pragma once

#include <cstdint>

#include "link/exchange_state.h"
#include "link/transport.h"

namespace velmora::link {

enum class FrameDirection : std::uint8_t;

struct ExchangeContext {
    ExchangeState* exchange;
    std::uint8_t* atWorkArea;  // receive::kAtWorkArea bytes
    LinkTarget link;
    // True for the C interface's links: frames go to the process-wide frame log and trace,
    // and a baud change reconfigures the link table's serial port.
    bool tableLink = true;
    // A reader's context: every frame sent and every chunk received.
    void (*frameHook)(const ExchangeContext& context, FrameDirection direction,
                      const std::uint8_t* bytes, int count) = nullptr;
};

// The C interface's context for `handle`. Use it under ApiLock only: the state it points to
// is shared by every caller of the C interface.
ExchangeContext TableContext(int handle) noexcept;

}  // namespace velmora::link
