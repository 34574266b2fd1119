/*
 * Hashes the seed and the three numbers into 64 bits and scales them to a uniform draw; two such
 * draws make a normal one by the Box-Muller method. Nothing is kept between calls.
 */
#include "sim/seeded_noise.h"

#include <cmath>
#include <numbers>

namespace velmora::sim {
namespace {
std::uint64_t Mix(std::uint64_t x) {  // splitmix64's finaliser
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
}  // namespace

double UnitDraw(std::uint64_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    // Each number is hashed in before the next, so swapping `a` and `b` names another draw.
    const std::uint64_t h = Mix(Mix(Mix(Mix(seed) ^ a) ^ b) ^ c);
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

double NormalDraw(std::uint64_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    const double u1 = 1.0 - UnitDraw(seed, a, b, c);  // (0, 1]
    // The changed seed gives a second draw under the same name; with the same seed u2 would follow
    // from u1.
    const double u2 = UnitDraw(seed ^ 0x5DEECE66Dull, a, b, c);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

}  // namespace velmora::sim
