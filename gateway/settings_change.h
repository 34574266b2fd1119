// What a caller asks to change of a reader's settings, for the gateway and for the description
// of what a change did (settings_changes.h).
#pragma once

#include <optional>

#include "gateway/reader_port.h"

namespace velmora::gateway {

// Changes to a reader's settings; what is empty stays.
struct SettingsChange {
    std::optional<int> power_dbm;
    struct Region {
        int region = 0, lowest_channel = 0, highest_channel = 0;
    };
    std::optional<Region> region;
    std::optional<int> scan_time_ms;
    std::optional<int> antenna_mask;
    std::optional<bool> beep;
    std::optional<InventorySettings> inventory;
};

}  // namespace velmora::gateway
