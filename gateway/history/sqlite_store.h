/*
 * Opens a history kept in SQLite; the caller owns the Store.
 */
#pragma once

#include <memory>

#include "gateway/history/store.h"

namespace velmora::gateway::history {

std::unique_ptr<Store> OpenSqliteStore(const Target& target, const OpenOptions& options);

}  // namespace velmora::gateway::history
