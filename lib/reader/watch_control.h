// What closing a reader does to its watch.
#pragma once

#include <velmora/reader.h>

namespace velmora::reader {

// Stops the reader's watch, if any, waits for its thread and unties it from the reader
// (the watch object stays valid until velmora_watch_free). The caller does not hold the
// reader's lock.
void DetachWatch(velmora_reader& reader);

}  // namespace velmora::reader
