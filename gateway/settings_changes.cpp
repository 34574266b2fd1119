/*
 * Compares a reader's settings around a change and returns a JSON object with a from/to pair for
 * each setting that came out different. For each optional the change carries, a small `of` lambda
 * picks the value out of a ReaderInfo, `reader_value` applies it or falls back, and `put` drops
 * the pair when both sides are equal. Nothing is kept between calls.
 */
#include "gateway/settings_changes.h"

#include "gateway/json_views.h"

namespace velmora::gateway {
namespace {

nlohmann::ordered_json RegionJson(int region, int lowest, int highest) {
    return {{"region", region}, {"lowest_channel", lowest}, {"highest_channel", highest}};
}

nlohmann::ordered_json Antennas(int mask) {
    return AntennaList(static_cast<std::uint32_t>(mask));
}

}  // namespace

// The reader's report wins over the request: with 20 before, 33 asked and 30 reported afterwards,
// the entry is from 20 to 30. If it still reports 20, there is no entry, and the result may be an
// empty object.
nlohmann::ordered_json SettingsChanges(const SettingsChange& change,
                                       const std::optional<ReaderInfo>& before,
                                       const std::optional<ReaderInfo>& after,
                                       const InventorySettings& inventory_before) {
    nlohmann::ordered_json changes = nlohmann::ordered_json::object();
    auto put = [&](const char* name, nlohmann::ordered_json from, nlohmann::ordered_json to) {
        if (from != to) changes[name] = {{"from", std::move(from)}, {"to", std::move(to)}};
    };
    // The reader's value of a setting, before or after; `asked` when it is not known after.
    auto reader_value = [](const std::optional<ReaderInfo>& info, auto of,
                           nlohmann::ordered_json asked) {
        // Callers pass null as the fallback for `before`, so a setting with no earlier report
        // differs from its new value and is still listed.
        return info ? of(*info) : std::move(asked);
    };
    if (change.power_dbm) {
        auto of = [](const ReaderInfo& i) { return nlohmann::ordered_json(i.power_dbm); };
        put("power_dbm", reader_value(before, of, nullptr),
            reader_value(after, of, *change.power_dbm));
    }
    if (change.region) {
        // The three numbers are compared as one value, so a change of one channel lists the whole
        // region on both sides.
        auto of = [](const ReaderInfo& i) {
            return RegionJson(i.region, i.lowest_channel, i.highest_channel);
        };
        const SettingsChange::Region& asked = *change.region;
        put("region", reader_value(before, of, nullptr),
            reader_value(after, of,
                         RegionJson(asked.region, asked.lowest_channel, asked.highest_channel)));
    }
    if (change.scan_time_ms) {
        auto of = [](const ReaderInfo& i) { return nlohmann::ordered_json(i.scan_time_ms); };
        put("scan_time_ms", reader_value(before, of, nullptr),
            reader_value(after, of, *change.scan_time_ms));
    }
    if (change.antenna_mask) {
        auto of = [](const ReaderInfo& i) {
            return nlohmann::ordered_json(Antennas(i.antenna_mask));
        };
        put("antennas", reader_value(before, of, nullptr),
            reader_value(after, of, Antennas(*change.antenna_mask)));
    }
    if (change.beep) {
        // Converted to a JSON boolean because a JSON number never equals the boolean that was
        // asked for.
        auto of = [](const ReaderInfo& i) { return nlohmann::ordered_json(i.beep != 0); };
        put("beep", reader_value(before, of, nullptr), reader_value(after, of, *change.beep));
    }
    if (change.inventory) {
        const nlohmann::ordered_json from = SettingsJson(inventory_before);
        const nlohmann::ordered_json to = SettingsJson(*change.inventory);
        for (const auto& [name, value] : to.items()) {
            const std::string key = "inventory." + name;
            // `from` is const, so the lookup needs the key to exist; it relies on SettingsJson
            // writing the same names for both settings.
            put(key.c_str(), from[name], value);
        }
    }
    return changes;
}

}  // namespace velmora::gateway
