// The reader's field over time: places a scenario's tags in the field, keeps their
// visibility up to date on the simulator's clock, and decides each read (chance and RSSI).
#pragma once

#include <cstdint>

#include "sim/clock.h"
#include "sim/reader_state.h"

namespace velmora::sim {

// Adds the scenario's tags (if any) to the field; the scenario's time starts at `origin`.
void PlaceScenario(ReaderState& state, TimePoint origin);
// Seconds of scenario time at `now`.
double ScenarioSeconds(const ReaderState& state, TimePoint now);
// Sets which antennas reach each scenario tag at `now`.
void UpdateField(ReaderState& state, TimePoint now);

struct Sighting {
    bool read = false;
    std::uint8_t rssi = 0;
};
// One attempt to read `tag` on `antenna` (1 to 8) in inventory round `round`: a tag that
// stays is read with its own RSSI; a scenario's tag by its distance, chance and noise.
Sighting Sight(const ReaderState& state, const Gen2Tag& tag, std::uint8_t antenna,
               std::uint64_t round, TimePoint now);

}  // namespace velmora::sim
