/*
 * Plays one antenna's inventory slot by slot, moving a clock on by the cost of each slot. A frame
 * scatters the unread tags over its slots and walks them in order; what a slot holds moves qfp,
 * which can end the frame early. The seed is the only source of chance, so equal arguments give
 * equal reads.
 */
#include "sim/gen2_anticollision.h"

#include <algorithm>
#include <cmath>

namespace velmora::sim {
namespace {

// splitmix64: small, fast, and the same sequence for the same seed everywhere.
class SlotDraw {
  public:
    explicit SlotDraw(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

  private:
    std::uint64_t state_;
};

// With steps of 0.3, two collisions take Q from 4 to 5: 4.3 still rounds to 4, 4.6 rounds to 5.
unsigned RoundQ(double qfp) {
    return static_cast<unsigned>(std::lround(qfp));
}

}  // namespace

AntennaReads RunAnticollision(const InventoryTiming& timing, unsigned q, std::size_t tags,
                              Microseconds begin, Microseconds limit, std::uint64_t seed) {
    AntennaReads out;
    SlotDraw draw(seed);
    double qfp = std::min(q, 15u);
    unsigned frame_q = RoundQ(qfp);
    std::vector<std::size_t> unread(tags);
    for (std::size_t i = 0; i < tags; ++i)
        unread[i] = i;
    std::vector<std::uint32_t> count;
    std::vector<std::size_t> first;
    std::vector<char> done(tags, 0);
    Microseconds now = begin;
    for (;;) {
        // Query or QueryAdjust: every tag not yet read picks a slot of the new frame.
        const std::size_t slots = std::size_t{1} << frame_q;
        // Only count needs clearing: first[slot] is written anew when a slot gets its first tag.
        count.assign(slots, 0);
        first.resize(slots);
        for (const std::size_t tag : unread) {
            // The slot count is a power of two, so the mask keeps the low Q bits: at Q 4 a draw of
            // 0x2B lands in slot 11.
            const std::size_t slot = static_cast<std::size_t>(draw.Next() & (slots - 1));
            if (count[slot]++ == 0) first[slot] = tag;
        }
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const std::uint32_t replies = count[slot];
            const Microseconds cost = replies == 0   ? timing.slot
                                      : replies == 1 ? timing.tag
                                                     : timing.collision;
            // Tested before the slot is played: one that ends exactly at the limit still counts, a
            // later one does not.
            if (now + cost > limit) {
                out.cut = true;
                out.end = limit;
                out.final_q = frame_q;
                return out;
            }
            now += cost;
            if (replies == 0) {
                ++out.slots.empty;
                if (frame_q == 0) {  // nothing answers at Q 0: no tag is left
                    out.end = now;
                    out.final_q = 0;
                    return out;
                }
                qfp = std::max(0.0, qfp - kQStep);
            } else if (replies == 1) {
                ++out.slots.single;
                done[first[slot]] = 1;
                out.read.push_back(first[slot]);
                out.read_at.push_back(now);
            } else {
                ++out.slots.collided;
                qfp = std::min(15.0, qfp + kQStep);
            }
            if (RoundQ(qfp) != frame_q) {  // QueryAdjust
                frame_q = RoundQ(qfp);
                // Tags in the slots not yet played are still unread and pick again in the next
                // frame.
                break;
            }
        }
        // The tags read leave; the rest take part in the next frame.
        std::erase_if(unread, [&](std::size_t tag) { return done[tag] != 0; });
    }
}

}  // namespace velmora::sim
