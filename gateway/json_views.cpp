/*
 * Turns the gateway's records of tags, readers, settings and trace frames into JSON objects. Tag
 * events and tag listings share one helper for the accumulated part of a record, so the two show
 * it under the same keys, and the reader view nests the settings view and the same antenna lists.
 * The functions keep no state and change none of the records passed in. They build on
 * ordered_json, so the order of the assignments is the order of the keys in the output.
 */
#include "gateway/json_views.h"

#include "gateway/hex.h"
#include "gateway/tag_identity.h"

namespace velmora::gateway {

// Bit n stands for antenna n + 1, so a mask of 0x05 gives [1, 3]. The list starts as array()
// because a default json value is null: with it, a mask of 0 gives [] instead.
nlohmann::json AntennaList(std::uint32_t mask) {
    nlohmann::json list = nlohmann::json::array();
    for (int bit = 0; bit < 32; ++bit) {
        if ((mask >> bit & 1U) != 0) list.push_back(bit + 1);
    }
    return list;
}

namespace {
// What a tag's record says beyond its latest read.
void RecordFields(const TagRecord& record, nlohmann::ordered_json& json) {
    // Appends to what the caller has already put in, so these keys come after the caller's own.
    json["count"] = record.count;
    json["peak_rssi"] = record.peak_rssi;
    json["antennas"] = AntennaList(record.antennas);
    json["first_seen"] = IsoTime(record.first_seen_ms);
    json["last_seen"] = IsoTime(record.last_seen_ms);
}
}  // namespace

nlohmann::ordered_json TagEventFields(const TagRecord& record, const TagRead& read) {
    nlohmann::ordered_json fields;
    fields["epc"] = record.epc;  // the identity follows, spliced in by Gateway::Emit
    // Signal and antenna are those of the read passed in; the fields added below are the record's
    // accumulated ones.
    fields["rssi"] = read.rssi;
    fields["antenna"] = read.antenna;
    RecordFields(record, fields);
    return fields;
}

nlohmann::ordered_json TagJson(const TagRecord& record, bool merged) {
    nlohmann::ordered_json tag;
    tag["epc"] = record.epc;
    AddIdentity(record.identity.get(), tag);
    tag["reader"] = record.reader;
    // Left out altogether when not merged, not set to null.
    if (merged) tag["readers"] = record.readers;
    tag["present"] = record.present;
    tag["rssi"] = record.rssi;
    tag["antenna"] = record.antenna;
    RecordFields(record, tag);
    return tag;
}

nlohmann::ordered_json SettingsJson(const InventorySettings& settings) {
    nlohmann::ordered_json json;
    json["q"] = settings.q;
    json["session"] = settings.session;
    // 0 shows as "A", every other value as "B".
    json["target"] = settings.target == 0 ? "A" : "B";
    json["antennas"] = AntennaList(static_cast<std::uint32_t>(settings.antenna_mask));
    json["scan_time_ms"] = settings.scan_time_ms;
    json["interval_ms"] = settings.interval_ms;
    json["gone_after_ms"] = settings.gone_after_ms;
    json["fast"] = settings.fast;
    return json;
}

nlohmann::ordered_json ReaderJson(const ReaderView& reader) {
    nlohmann::ordered_json json;
    json["name"] = reader.name;
    json["uri"] = reader.uri;
    json["state"] = reader.state;
    json["state_since"] = IsoTime(reader.state_since_ms);
    json["inventory"] = reader.inventory;
    // "error" and "info" are always present, as an object or as null, so a client need not test
    // for the keys.
    if (!reader.error.empty()) {
        json["error"] = {{"kind", reader.error}, {"message", reader.error_message}};
    } else {
        json["error"] = nullptr;
    }
    if (reader.info) {
        const ReaderInfo& info = *reader.info;
        json["info"] = {{"address", info.address},
                        {"firmware", info.firmware},
                        {"reader_type", info.reader_type},
                        {"protocols", info.protocols},
                        {"region", info.region},
                        {"lowest_channel", info.lowest_channel},
                        {"highest_channel", info.highest_channel},
                        {"power_dbm", info.power_dbm},
                        {"antennas", AntennaList(static_cast<std::uint32_t>(info.antenna_mask))},
                        {"beep", info.beep != 0},
                        {"scan_time_ms", info.scan_time_ms},
                        {"baud", info.baud}};
    } else {
        json["info"] = nullptr;
    }
    json["settings"] = SettingsJson(reader.settings);
    json["reads"] = reader.reads;
    json["tags_present"] = reader.tags_present;
    json["rounds"] = reader.counters.rounds;
    json["failed_rounds"] = reader.counters.failed_rounds;
    json["reconnects"] = reader.counters.reconnects;
    // Set before the loop so that a reader without errors shows {} and the key is still there.
    json["errors"] = nlohmann::ordered_json::object();
    for (const auto& [kind, count] : reader.errors)
        json["errors"][kind] = count;
    json["trace"] = reader.trace;
    // The ranges come from Limits(), not from this reader's record.
    const ReaderLimits& limits = Limits();
    json["limits"] = {
        {"power_dbm", {{"min", limits.power_min_dbm}, {"max", limits.power_max_dbm}}},
        {"scan_time_ms", {{"min", limits.scan_time_min_ms}, {"max", limits.scan_time_max_ms}}},
        {"region", {{"min", limits.region_min}, {"max", limits.region_max}}}};
    return json;
}

nlohmann::ordered_json TraceJson(const TraceFrame& frame) {
    // A braced list becomes an object only while each entry is a pair that starts with a string;
    // one entry of another shape would make the whole an array.
    return {{"sequence", frame.sequence},
            {"time", IsoTime(frame.time_ms)},
            {"direction", frame.direction == 0 ? "sent" : "received"},
            {"bytes", frame.hex},
            {"masked", frame.masked}};
}

}  // namespace velmora::gateway
