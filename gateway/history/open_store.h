// The one place that picks a store by its engine: the stores stand on store.h, and this
// stands on them.
#pragma once

#include <memory>

#include "gateway/history/store.h"

namespace velmora::gateway::history {

// Opens and checks the database: a file that is not a velmora history, or one written by a
// newer velmora, is refused with one line. Throws StoreError.
std::unique_ptr<Store> OpenStore(const Target& target, const OpenOptions& options = {});

}  // namespace velmora::gateway::history
