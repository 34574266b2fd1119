// The business events' parsers and engine on arbitrary input: the configuration's sections
// (TOML), a business event's JSON into its ObjectEvent, and reads (any reader, antenna, EPC,
// RSSI and time, in any order) into the event engine with its ticks. Nothing may crash or
// throw past its documented errors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/business/config_section.h"
#include "gateway/business/engine.h"
#include "gateway/business/epcis.h"

namespace {

using namespace velmora::gateway::business;

BusinessOptions Places() {
    BusinessOptions places;
    ZoneConfig zone;
    zone.name = "yard";
    zone.antennas = {{"a", 1}};
    zone.smoothing = {2, 500, 1000};
    ZoneConfig dock = zone;
    dock.name = "dock";
    dock.antennas = {{"b", 0}};
    places.zones = {zone, dock};
    DoorConfig door;
    door.name = "door";
    door.outside.antennas = {{"a", 1}, {"a", 2}};
    door.inside.antennas = {{"b", 0}};
    places.doors = {door};
    return places;
}

void FeedEngine(const std::uint8_t* data, std::size_t size) {
    static const BusinessOptions places = Places();
    velmora::gateway::business::Engine engine(places, 64);
    std::vector<BusinessEvent> events;
    std::int64_t now = 0;
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        const std::uint8_t op = data[at];
        if (op < 16) {
            now += data[at + 1] * 16;
            engine.Tick(now, events);
        } else {
            Read read;
            read.reader = (op & 1) ? "a" : (op & 2) ? "b" : "c";
            read.antenna = data[at + 1] % 10;
            read.epc = std::string(1 + data[at + 2] % 8, char('A' + data[at + 2] % 3));
            read.rssi = data[at + 3];
            read.time_ms = now - (op & 4 ? data[at + 1] : 0);  // some reads come late
            engine.OnRead(read, events);
        }
        if (events.size() > 4096) events.clear();
    }
    engine.NextDue();
    for (std::size_t z = 0; z < places.zones.size(); ++z)
        engine.TagsIn(z);
}

void Config(std::string_view text) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error&) {
        return;
    }
    Options options;
    for (const auto& [key, node] : root) {
        try {
            ReadConfigKey("fuzz.toml", std::string(key.str()), node, options);
        } catch (const PlaceError&) {
        }
    }
    try {
        CheckPlaces(options.places, {{"a", 3}, {"b", 0}});
    } catch (const PlaceError&) {
    }
}

void Epcis(std::string_view text) {
    const nlohmann::json event = nlohmann::json::parse(text, nullptr, false);
    if (event.is_discarded()) return;
    static const BusinessOptions places = Places();
    try {
        if (const auto object = ObjectEventOf(event, places)) EpcisDocument({*object}, 0);
    } catch (const nlohmann::json::exception&) {
        // A field of the wrong type in a hostile record: refused, as the output refuses it.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0:
            FeedEngine(data + 1, size - 1);
            break;
        case 1:
            Config(rest);
            break;
        default:
            Epcis(rest);
            break;
    }
    return 0;
}
