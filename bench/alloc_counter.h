// Counts the heap allocations made on the calling thread while counting is on: malloc,
// calloc, realloc and every operator new are replaced in this program, and the library's
// calls reach them too.
#pragma once

#include <cstdint>

namespace velmora::bench {

void StartCountingAllocations();
// Stops counting and returns the number of allocations counted since the start.
std::uint64_t StopCountingAllocations();

}  // namespace velmora::bench
