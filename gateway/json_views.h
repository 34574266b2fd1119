// The JSON shapes of the gateway's records, shared by the events and the HTTP API
// (docs/http-api.md describes each field).
#pragma once

#include <nlohmann/json.hpp>

#include "gateway/reader_view.h"
#include "gateway/tag_table.h"

namespace velmora::gateway {

// The fields of a tag event after id, type, reader, sequence and time.
nlohmann::ordered_json TagEventFields(const TagRecord& record, const TagRead& read);
nlohmann::ordered_json TagJson(const TagRecord& record, bool merged);
nlohmann::ordered_json ReaderJson(const ReaderView& reader);
nlohmann::ordered_json SettingsJson(const InventorySettings& settings);
nlohmann::ordered_json TraceJson(const TraceFrame& frame);
// Antenna numbers (1-based) of a bit mask.
nlohmann::json AntennaList(std::uint32_t mask);

}  // namespace velmora::gateway
