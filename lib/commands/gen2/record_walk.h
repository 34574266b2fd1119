// The walk over the answer to the tag-buffer information (Cmd 0x43): each data frame
// carries one record from its first Data byte on: 11 leading bytes, a length L, then L
// bytes. The records go to the caller back to back; the answer ends with a closing frame
// (Status 0) of 6 bytes that carries none. A record that does not lie wholly inside its
// frame, a frame that did not arrive whole, or one that fails its checks ends the walk;
// the records before it are handed over. The checks are those of every multi-frame answer
// (gen2/frame_walk.h).
#pragma once

#include <cstdint>

#include "link/transaction.h"

namespace velmora::gen2 {

// Walks the answer to command `code` in `reply`, copying the records to `buffer` (6000
// bytes) and their total length to `*count`. 0; 0x30 for an answer shorter than the
// closing frame; 0x31 or 0xEE for the first frame that fails its checks.
int WalkRecords(const link::Reply& reply, std::uint8_t code, std::uint8_t* buffer,
                std::int32_t* count) noexcept;

}  // namespace velmora::gen2
