/*
 * Puts a scenario's tags into the reader's field and works out which of them can be read at a
 * given moment. PlaceScenario fixes the time origin that ScenarioSeconds counts from, so it has to
 * run first. UpdateField then turns distances into antenna masks, and Sight settles one read
 * attempt from distance and seeded draws.
 */
#include "sim/field_model.h"

#include "sim/scenario.h"
#include "sim/seeded_noise.h"

namespace velmora::sim {

// Appends without clearing, so a second call would add the same tags twice.
void PlaceScenario(ReaderState& state, TimePoint origin) {
    state.field_origin = origin;
    if (!state.options.scenario) return;
    for (const ScenarioTag& tag : state.options.scenario->tags())
        state.field.gen2.push_back(tag.tag);
}

double ScenarioSeconds(const ReaderState& state, TimePoint now) {
    return std::chrono::duration<double>(now - state.field_origin).count();
}

void UpdateField(ReaderState& state, TimePoint now) {
    const Scenario* scenario = state.options.scenario.get();
    if (!scenario) return;
    const double t = ScenarioSeconds(state, now);
    for (Gen2Tag& tag : state.field.gen2) {
        if (!tag.in_view) continue;
        std::uint8_t mask = 0;
        for (std::uint8_t antenna = 1; antenna <= state.options.antennas; ++antenna) {
            const auto d =
                scenario->Distance(tag.scenario_entry, antenna, t, state.options.scenario_view);
            // Antenna 1 is bit 0: a tag within reach of antennas 1 and 3 gets 0x05.
            if (d && *d < scenario->radio().Reach())
                mask |= static_cast<std::uint8_t>(1u << (antenna - 1));
        }
        tag.in_view = mask;
    }
}

Sighting Sight(const ReaderState& state, const Gen2Tag& tag, std::uint8_t antenna,
               std::uint64_t round, TimePoint now) {
    const Scenario* scenario = state.options.scenario.get();
    if (!tag.in_view || !scenario) return {true, tag.rssi};
    const auto d = scenario->Distance(tag.scenario_entry, antenna, ScenarioSeconds(state, now),
                                      state.options.scenario_view);
    if (!d) return {};
    const std::uint64_t seed = state.options.seed;
    const std::uint64_t view = state.options.scenario_view;
    const RadioModel& radio = scenario->radio();
    // Beyond range only a reflection reads it, now and then (radio.stray).
    const double chance = *d < radio.range     ? radio.ReadChance(*d)
                          : *d < radio.Reach() ? radio.stray
                                               : 0.0;
    // The last argument keeps the draws apart: in view 0, antenna 1 uses 1 for the chance and 9
    // for the noise, and view 1 starts at 17.
    if (UnitDraw(seed, round, tag.scenario_entry, antenna + 16 * view) >= chance) return {};
    const double noise = NormalDraw(seed, round, tag.scenario_entry, antenna + 16 * view + 8);
    return {true, radio.Rssi(*d, noise)};
}

}  // namespace velmora::sim
