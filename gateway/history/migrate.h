// The start of every store: is this database ours, how old is it, and the migrations it
// lacks. The engines differ only in how they run a statement, which Session hides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gateway/history/session.h"

namespace velmora::gateway::history {

// Checks the schema's version and runs what is missing (with migrate), in one transaction.
// Throws StoreError: Foreign, Newer, or Failed.
void CheckAndMigrate(Session& session, bool migrate);

}  // namespace velmora::gateway::history
