// What a change of a reader's settings did, for its "settings" event: each setting it named
// whose value differs afterwards, with the value before and after, in the API's names
// ({"power_dbm": {"from": 20, "to": 26}, "inventory.q": {"from": 4, "to": 6}}).
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "gateway/reader_port.h"
#include "gateway/settings_change.h"

namespace velmora::gateway {

// `before`, `after`: the reader's settings as it reported them (empty when unknown: then the
// value asked for stands for `after`, and null for `before`). `inventory_before`: the
// gateway's inventory settings before the change.
nlohmann::ordered_json SettingsChanges(const SettingsChange& change,
                                       const std::optional<ReaderInfo>& before,
                                       const std::optional<ReaderInfo>& after,
                                       const InventorySettings& inventory_before);

}  // namespace velmora::gateway
