/*
 * Plans a round by running its frames on a clock that starts at zero. PlanRound takes the antennas
 * in scan order and asks ReadsInFrame how many tags each frame yields. The first read that would
 * complete past the limit ends the whole round, later antennas included.
 */
#include "sim/inventory_timing.h"

#include <algorithm>
#include <cmath>

namespace velmora::sim {
namespace {
std::size_t ReadsInFrame(std::size_t remaining, double slots) {
    const double expected =
        static_cast<double>(remaining) * std::pow(1.0 - 1.0 / slots, remaining - 1.0);
    const auto k = static_cast<std::size_t>(std::llround(expected));
    // With 4 tags and 4 slots, 4 x 0.75^3 = 1.69 rounds to 2. The lower bound of 1 keeps
    // PlanRound's loop advancing when the expectation rounds to 0, as with several tags in one
    // slot.
    return std::clamp<std::size_t>(k, 1, remaining);
}
}  // namespace

Microseconds ScanTimeLimit(std::uint8_t scan_time) {
    return Milliseconds(100) * std::max<int>(1, scan_time);
}

RoundPlan PlanRound(const InventoryTiming& timing, unsigned q,
                    const std::vector<std::size_t>& reads_per_antenna, Microseconds limit) {
    const std::size_t slots = std::size_t{1} << std::min(q, 15u);
    const Microseconds empty_frame = timing.slot * static_cast<long>(slots);
    RoundPlan plan;
    Microseconds now{0};
    bool cut = false;
    for (const std::size_t tags : reads_per_antenna) {
        now += timing.start;
        if (tags == 0) now += empty_frame;
        std::size_t remaining = tags;
        while (remaining > 0 && !cut) {
            const std::size_t k = ReadsInFrame(remaining, static_cast<double>(slots));
            const Microseconds frame = empty_frame + timing.tag * static_cast<long>(k);
            for (std::size_t j = 1; j <= k; ++j) {
                // With the default timing, Q = 2 and 4 tags, the first frame lasts 1600 + 2 x 2500
                // = 6600 us, so its reads complete at 7300 and 10600 us.
                const Microseconds at = now + frame * static_cast<long>(j) / static_cast<long>(k);
                if (at > limit) {
                    cut = true;
                    break;
                }
                plan.read_at.push_back(at);
            }
            now += frame;
            remaining -= k;
        }
        if (cut) break;
    }
    // A cut frame was still added in full, which puts now past the limit, so a cut round lasts
    // exactly the limit.
    plan.duration = std::min(now, limit);
    return plan;
}

}  // namespace velmora::sim
