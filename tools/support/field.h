// The EPCs of the Gen2 tags in the field, from one plain inventory: for the commands that
// must know which tags a field-wide command would reach (write-epc).
#pragma once

#include <vector>

#include "support/hex.h"

namespace velmora::tool {

class ReaderSession;

// Throws a Failure when the inventory fails; an empty list when no tag answers.
std::vector<Bytes> FieldEpcs(ReaderSession& session);

}  // namespace velmora::tool
