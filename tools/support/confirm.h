// Confirmation of what cannot be undone (a kill, a permanent lock): --yes confirms; without
// it the user is asked on a terminal, and a command whose stdin is no terminal (a script)
// is refused with a usage error that names --yes.
#pragma once

#include <string>

namespace velmora::tool {

// `what`: "kill tag E200... for good". Throws a UsageError (no terminal, no --yes) or a
// Failure (the user said no); returns when confirmed.
void ConfirmIrreversible(const std::string& what, bool yes);

}  // namespace velmora::tool
