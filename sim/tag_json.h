// The JSON pieces that the tag file and the scenario file share: a Gen2 tag object, checked
// key by key. Only the simulator's own parsers include this (it needs nlohmann/json).
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "sim/gen2_tag.h"

namespace velmora::sim::tag_json {

using nlohmann::json;

// A fault of the file; `message` names the key, the caller adds where it is.
struct Error {
    std::string message;
};

// Refuses a key of `object` that is in neither list (so a typo such as "epcc" is caught).
void CheckKeys(const json& object, std::span<const std::string_view> keys,
               std::span<const std::string_view> more = {});
inline void CheckKeys(const json& object, std::initializer_list<std::string_view> keys) {
    CheckKeys(object, std::span<const std::string_view>(keys.begin(), keys.size()));
}
Bytes Hex(const json& object, const char* key, const Bytes& fallback = {});
double Number(const json& object, const char* key, double fallback);
// A whole number from `min` to `max`.
unsigned long Whole(const json& object, const char* key, unsigned long fallback,
                    unsigned long min = 0, unsigned long max = 255);
bool Flag(const json& object, const char* key);

// The keys of a Gen2 tag object. With `placed` false the tag has no "rssi" and "antenna"
// (a scenario computes them).
std::span<const std::string_view> Gen2Keys(bool placed);
// A Gen2 tag from an object whose keys were checked; `antennas` bounds "antenna".
Gen2Tag Gen2(const json& item, std::uint8_t antennas, bool placed);
// The whole file; false with "PATH: cannot open it" when it cannot be read.
bool ReadFile(const std::string& path, std::string& text, std::string* error);
// "gen2[3] (EPC E200...)": where a tag is, for messages.
std::string Where(const char* list, std::size_t index, const json& item, const char* id_key);

}  // namespace velmora::sim::tag_json
