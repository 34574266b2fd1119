// Random draws that depend only on what they are for: the seed and the numbers that name
// the draw (round, tag, antenna...). The same run with the same seed draws the same values
// whatever order the draws are made in.
#pragma once

#include <cstdint>

namespace velmora::sim {

// A draw in [0, 1).
double UnitDraw(std::uint64_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c);
// A draw of the standard normal distribution.
double NormalDraw(std::uint64_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c);

}  // namespace velmora::sim
