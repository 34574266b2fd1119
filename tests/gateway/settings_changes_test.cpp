// What a settings event says a change did: the settings that differ, before and after, in the
// API's names; the value asked for where the reader could not be asked afterwards.
#include <gtest/gtest.h>

#include "gateway/settings_changes.h"

namespace velmora::gateway {
namespace {

using nlohmann::ordered_json;

ReaderInfo Info(int power, int antennas, int beep) {
    ReaderInfo info;
    info.power_dbm = power;
    info.antenna_mask = antennas;
    info.beep = beep;
    info.region = 2;
    info.highest_channel = 49;
    info.scan_time_ms = 1000;
    return info;
}

TEST(SettingsChanges, TheSettingsThatDifferWithTheirValuesBeforeAndAfter) {
    SettingsChange change;
    change.power_dbm = 30;  // the reader takes 27 at most: it says so afterwards
    change.antenna_mask = 0b11;
    change.beep = true;  // on already
    InventorySettings inventory;
    change.inventory = inventory;
    change.inventory->q = 7;
    change.inventory->fast = true;
    const ordered_json changes =
        SettingsChanges(change, Info(26, 0b01, 1), Info(27, 0b11, 1), inventory);
    EXPECT_EQ(changes, ordered_json::parse(R"({"power_dbm": {"from": 26, "to": 27},
                                               "antennas": {"from": [1], "to": [1, 2]},
                                               "inventory.q": {"from": 4, "to": 7},
                                               "inventory.fast": {"from": false, "to": true}})"));
}

TEST(SettingsChanges, UnknownValuesAreNullBeforeAndAsAskedAfter) {
    SettingsChange change;
    change.scan_time_ms = 300;
    change.region = SettingsChange::Region{1, 0, 19};
    // A change that failed after the reader took these: the reader is not asked again.
    const ordered_json changes = SettingsChanges(change, std::nullopt, std::nullopt, {});
    EXPECT_EQ(changes, ordered_json::parse(R"({"region": {"from": null, "to": {"region": 1,
                                                 "lowest_channel": 0, "highest_channel": 19}},
                                               "scan_time_ms": {"from": null, "to": 300}})"));
    EXPECT_TRUE(SettingsChanges({}, Info(26, 1, 1), Info(26, 1, 1), {}).empty());
}

}  // namespace
}  // namespace velmora::gateway
