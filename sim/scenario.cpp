/*
 * Turns JSON text into a fixed list of tags with times and positions, and tells how far a tag is
 * from an antenna at a given moment. Find takes a built-in text or goes through Load for a file,
 * and both end in Parse, which fills the radio model, antennas and reader positions before it
 * expands the tag entries. The helpers throw an Error on bad input, and Parse turns it into a
 * message and a null pointer. Distance works from its arguments and the parsed data alone, so
 * readers can share one scenario.
 */
#include "sim/scenario.h"

#include <algorithm>
#include <cmath>

#include "sim/seeded_noise.h"
#include "sim/tag_json.h"

namespace velmora::sim {
namespace {

using tag_json::Error;
using tag_json::json;

constexpr std::size_t kMaxTags = 10000;

// The key must be present, since a const lookup of a missing key is undefined in the JSON library;
// callers test for it or take it from the object itself.
Point PointOf(const json& object, const char* key) {
    const json& value = object[key];
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) {
        throw Error{"\"" + std::string(key) + "\" takes [x, y] in metres"};
    }
    return Point{value[0].get<double>(), value[1].get<double>()};
}

// Adds `n` to the bytes as one big-endian number (the EPCs and TIDs of a group).
Bytes Plus(Bytes bytes, std::size_t n) {
    // Runs from the last byte towards the first, carrying in `n`. Adding 300 (0x12C) to 00 F0: F0
    // + 2C = 11C leaves 1C and carries 1 + 1 = 2, giving 02 1C. A carry beyond the first byte is
    // dropped, so the length stays the same.
    for (auto it = bytes.rbegin(); it != bytes.rend() && n != 0; ++it) {
        const std::size_t sum = *it + (n & 0xFF);
        *it = static_cast<std::uint8_t>(sum);
        n = (n >> 8) + (sum >> 8);
    }
    return bytes;
}

RadioModel ParseRadio(const json& object) {
    tag_json::CheckKeys(object, {"rssi_at_1m", "rssi_per_decade", "rssi_noise", "range", "edge",
                                 "stray", "stray_range"});
    RadioModel radio;
    radio.rssi_at_1m = tag_json::Number(object, "rssi_at_1m", radio.rssi_at_1m);
    radio.rssi_per_decade = tag_json::Number(object, "rssi_per_decade", radio.rssi_per_decade);
    radio.rssi_noise = tag_json::Number(object, "rssi_noise", radio.rssi_noise);
    radio.range = tag_json::Number(object, "range", radio.range);
    radio.edge = tag_json::Number(object, "edge", radio.edge);
    radio.stray = tag_json::Number(object, "stray", radio.stray);
    // Must follow the reading of `range`, which sets the default: a range of 6 alone gives 12. The
    // struct's own 0 would fail the check against `range` below.
    radio.stray_range = tag_json::Number(object, "stray_range", 2 * radio.range);
    if (radio.range <= 0 || radio.edge < 0 || radio.edge > radio.range || radio.rssi_noise < 0) {
        throw Error{"\"radio\": range must be above 0, edge from 0 to range, rssi_noise 0 or more"};
    }
    if (radio.stray < 0 || radio.stray > 1 || radio.stray_range < radio.range) {
        throw Error{"\"radio\": stray is a chance from 0 to 1, stray_range at least range"};
    }
    return radio;
}

// One entry of "tags": a tag, or `count` of them with consecutive EPCs (and TIDs).
void ParseEntry(const json& item, std::uint8_t antennas, std::vector<ScenarioTag>& out) {
    static constexpr std::string_view kPlacing[] = {"count", "enter",  "leave",    "at",  "from",
                                                    "to",    "spread", "antennas", "path"};
    tag_json::CheckKeys(item, tag_json::Gen2Keys(false), kPlacing);
    const Gen2Tag prototype = tag_json::Gen2(item, antennas, false);
    const std::size_t count = tag_json::Whole(item, "count", 1, 1, kMaxTags);
    ScenarioTag entry;
    entry.enter = tag_json::Number(item, "enter", entry.enter);
    entry.leave = tag_json::Number(item, "leave", entry.leave);
    // Distance divides by `leave` minus `enter`, so the stay must be longer than zero. The open
    // defaults of -1e300 and 1e300 pass.
    if (entry.leave <= entry.enter) throw Error{"\"leave\" must come after \"enter\""};
    const bool moves = item.contains("from") || item.contains("to");
    if (item.contains("path")) {
        if (moves || item.contains("at") || item.contains("enter") || item.contains("leave")) {
            throw Error{
                "a tag on a \"path\" takes no \"at\", \"from\", \"to\", \"enter\" or "
                "\"leave\" (the path's times are its own)"};
        }
        const json& path = item["path"];
        if (!path.is_array() || path.size() < 2) {
            throw Error{"\"path\" takes [[t, x, y], ...]: two points or more"};
        }
        for (const json& point : path) {
            if (!point.is_array() || point.size() != 3 || !point[0].is_number() ||
                !point[1].is_number() || !point[2].is_number()) {
                throw Error{"\"path\" takes [[t, x, y], ...]: seconds, then metres"};
            }
            ScenarioTag::Waypoint waypoint{point[0].get<double>(),
                                           {point[1].get<double>(), point[2].get<double>()}};
            // Strictly rising times keep Distance from dividing by zero between two points, and
            // let it find the segment by a simple forward search.
            if (!entry.path.empty() && waypoint.t <= entry.path.back().t) {
                throw Error{"\"path\": each point's time must come after the one before"};
            }
            entry.path.push_back(waypoint);
        }
        // The path's ends become the ordinary fields, so the presence test in Distance needs no
        // case of its own for paths.
        entry.enter = entry.path.front().t;
        entry.leave = entry.path.back().t;
        entry.from = entry.path.front().at;
        entry.to = entry.path.back().at;
    } else if (moves) {
        if (!item.contains("from") || !item.contains("to") || item.contains("at")) {
            throw Error{"a moving tag takes \"from\" and \"to\" (and no \"at\")"};
        }
        // Without both times there is no speed to work out: Distance would take the stay as open
        // and leave the tag at `from`.
        if (!item.contains("enter") || !item.contains("leave")) {
            throw Error{"a moving tag needs \"enter\" and \"leave\""};
        }
        entry.from = PointOf(item, "from");
        entry.to = PointOf(item, "to");
    } else if (item.contains("at")) {
        // Equal ends make the tag stand still whatever share of its stay has passed. An entry with
        // no placing key keeps the default point 0, 0.
        entry.from = entry.to = PointOf(item, "at");
    }
    if (item.contains("antennas")) {
        if (!item["antennas"].is_array()) throw Error{"\"antennas\" takes a list of antennas"};
        // A list replaces the default of all antennas, so the mask starts empty: [1, 3] gives 0x01
        // | 0x04 = 0x05. An empty list leaves a tag that no antenna sees.
        entry.antennas = 0;
        for (const json& a : item["antennas"]) {
            if (!a.is_number_unsigned() || a.get<unsigned>() < 1 || a.get<unsigned>() > antennas)
                throw Error{"\"antennas\" holds " + a.dump() + ": antennas are 1 to " +
                            std::to_string(antennas)};
            entry.antennas |= static_cast<std::uint8_t>(1u << (a.get<unsigned>() - 1));
        }
    }
    const double spread = tag_json::Number(item, "spread", 0);
    // The limit covers the whole scenario, not one entry: with 9990 tags already there, a count of
    // 11 is refused before any of them is added.
    if (out.size() + count > kMaxTags) throw Error{"more than 10000 tags in the scenario"};
    for (std::size_t i = 0; i < count; ++i) {
        ScenarioTag tag = entry;
        tag.tag = prototype;
        // The first tag keeps the EPC and TID as written and the others add their place in the
        // group: an EPC ending in 0F is followed by 10, then 11.
        if (i > 0) {
            tag.tag.SetEpc(Plus(prototype.Epc(), i));
            Bytes& tid = tag.tag.banks[bank::kTid];
            tid = Plus(tid, i);
        }
        // Tags of a group sit a little apart, the same way every run.
        const double dx = (UnitDraw(0, out.size(), 1, 0) - 0.5) * spread;
        // The draws depend on the tag's index in the whole scenario and not on its seed, so
        // inserting an entry earlier in the file shifts the tags after it. A single tag with a
        // `spread` is moved too.
        const double dy = (UnitDraw(0, out.size(), 2, 0) - 0.5) * spread;
        // Both ends and every waypoint take the same shift, so a group keeps its shape while
        // moving and a still tag stays still.
        tag.from = {tag.from.x + dx, tag.from.y + dy};
        tag.to = {tag.to.x + dx, tag.to.y + dy};
        for (ScenarioTag::Waypoint& waypoint : tag.path)
            waypoint.at = {waypoint.at.x + dx, waypoint.at.y + dy};
        tag.tag.in_view = 0;
        // The index this tag is about to get in the list, which is the one Distance takes; it has
        // to be read before the push_back.
        tag.tag.scenario_entry = out.size();
        out.push_back(std::move(tag));
    }
}

}  // namespace

// With the defaults (range 4, edge 1) a tag at 3 m gives 1, at 3.5 m 0.5 and at 4 m 0. With an
// edge of 0 the first two tests cover every distance, so the division is not reached.
double RadioModel::ReadChance(double distance) const {
    if (distance >= range) return 0;
    if (distance <= range - edge) return 1;
    return (range - distance) / edge;
}

// With the defaults and no noise, 10 m gives 200 - 30 = 170, and anything nearer than 0.1 m gives
// 230. The clamp comes before the narrowing, so a strong or weak value sticks at 255 or 0 instead
// of wrapping round.
std::uint8_t RadioModel::Rssi(double distance, double normal_draw) const {
    const double value = rssi_at_1m - rssi_per_decade * std::log10(std::max(distance, 0.1)) +
                         rssi_noise * normal_draw;
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

std::shared_ptr<const Scenario> Scenario::Parse(const std::string& text, std::string* error,
                                                std::uint8_t antennas) {
    // Filled while still mutable and handed out as const only after the last check, so a failure
    // half way gives null and not a partly filled scenario.
    auto scenario = std::make_shared<Scenario>();
    try {
        const json document = json::parse(text);
        if (!document.is_object()) {
            throw Error{
                "a scenario is one object with \"tags\" (and \"radio\", \"antennas\", "
                "\"readers\", \"seed\")"};
        }
        tag_json::CheckKeys(document, {"seed", "radio", "antennas", "readers", "tags"});
        if (document.contains("seed")) {
            if (!document["seed"].is_number_unsigned())
                throw Error{"\"seed\" takes a whole number"};
            scenario->seed_ = document["seed"].get<std::uint64_t>();
        }
        if (document.contains("radio")) {
            try {
                scenario->radio_ = ParseRadio(document["radio"]);
            } catch (const Error& e) {
                // The range checks in ParseRadio name "radio" themselves; the prefix goes only on
                // messages that do not, so it is not doubled.
                throw Error{e.message.rfind("\"radio\"", 0) == 0 ? e.message
                                                                 : "\"radio\": " + e.message};
            }
        }
        if (document.contains("antennas")) {
            const json& list = document["antennas"];
            if (!list.is_object()) throw Error{"\"antennas\" takes {\"1\": [x, y], ...}"};
            for (const auto& [key, value] : list.items()) {
                // Only one digit is accepted, and it picks the slot: "3" fills index 2. With
                // `antennas` at 4, "5" is refused.
                const bool valid = key.size() == 1 && key[0] >= '1' && key[0] < '1' + antennas;
                if (!valid) {
                    throw Error{"\"antennas\": \"" + key + "\" is no antenna (1 to " +
                                std::to_string(antennas) + ")"};
                }
                scenario->antennas_[static_cast<std::size_t>(key[0] - '1')] =
                    PointOf(list, key.c_str());
            }
        } else {
            // Without the key only antenna 1 is placed, at the reader's own position. With it,
            // just the listed antennas exist, and the rest give no distance.
            scenario->antennas_[0] = Point{};
        }
        if (document.contains("readers")) {
            const json& list = document["readers"];
            if (!list.is_array() || list.empty()) throw Error{"\"readers\" takes [[x, y], ...]"};
            // Drops the default position at 0, 0. The list was checked not to be empty, which the
            // modulo in Distance relies on.
            scenario->readers_.clear();
            for (std::size_t i = 0; i < list.size(); ++i) {
                // PointOf looks a point up by key, so each list element is wrapped in a small
                // object to share its check and message.
                const json wrapped = {{"readers", list[i]}};
                scenario->readers_.push_back(PointOf(wrapped, "readers"));
            }
        }
        if (!document.contains("tags") || !document["tags"].is_array()) {
            throw Error{"\"tags\" takes a list of tags"};
        }
        const json& tags = document["tags"];
        for (std::size_t i = 0; i < tags.size(); ++i) {
            try {
                ParseEntry(tags[i], antennas, scenario->tags_);
            } catch (const Error& e) {
                throw Error{tag_json::Where("tags", i, tags[i], "epc") + ": " + e.message};
            }
        }
        return scenario;
    } catch (const Error& e) {
        if (error) *error = e.message;
    } catch (const std::exception& e) {
        // Text that is not valid JSON ends up here, through the library's own exceptions.
        if (error) *error = e.what();
    }
    return nullptr;
}

std::shared_ptr<const Scenario> Scenario::Load(const std::string& path, std::string* error,
                                               std::uint8_t antennas) {
    std::string text;
    if (!tag_json::ReadFile(path, text, error)) return nullptr;
    auto scenario = Parse(text, error, antennas);
    if (!scenario && error) *error = path + ": " + *error;
    return scenario;
}

namespace {
struct BuiltInScenario {
    const char* name;
    const char* text;
};
// The included text supplies the name and text pairs at compile time, so a built-in scenario needs
// no file when the program runs.
constexpr BuiltInScenario kBuiltIn[] = {
#include "builtin_scenarios.inc"
};
}  // namespace

std::shared_ptr<const Scenario> Scenario::Find(const std::string& name_or_path, std::string* error,
                                               std::uint8_t antennas) {
    // A file in the working directory without an extension needs a prefix such as ./ to be opened;
    // its bare name is looked up among the built-ins.
    if (name_or_path.find_first_of("/\\.") != std::string::npos) {
        return Load(name_or_path, error, antennas);
    }
    for (const BuiltInScenario& scenario : kBuiltIn) {
        if (name_or_path == scenario.name) {
            auto parsed = Parse(scenario.text, error, antennas);
            if (!parsed && error) *error = name_or_path + ": " + *error;
            return parsed;
        }
    }
    if (error) {
        *error = "'" + name_or_path + "' is neither a file nor a built-in scenario (" +
                 BuiltInNames() + ")";
    }
    return nullptr;
}

std::string Scenario::BuiltInNames() {
    std::string names;
    for (const BuiltInScenario& scenario : kBuiltIn)
        names += (names.empty() ? "" : ", ") + std::string(scenario.name);
    return names;
}

std::optional<double> Scenario::Distance(std::size_t index, std::uint8_t antenna, double t,
                                         std::size_t view) const {
    if (index >= tags_.size() || antenna < 1 || antenna > 8) return std::nullopt;
    const ScenarioTag& tag = tags_[index];
    const auto& placed = antennas_[antenna - 1u];
    // The stay includes `enter` but not `leave`: a tag with times 2 and 5 is there at 2 and gone
    // at 5.
    if (!placed || !(tag.antennas & (1u << (antenna - 1))) || t < tag.enter || t >= tag.leave)
        return std::nullopt;
    Point from = tag.from;
    Point to = tag.to;
    double share = 0;
    if (!tag.path.empty()) {
        // Finds the first point later than `t`, or the last one. With times 0, 5 and 10, t = 5
        // moves on to the second segment with a share of 0, which is the same place as the end of
        // the first.
        std::size_t next = 1;
        while (next + 1 < tag.path.size() && tag.path[next].t <= t)
            ++next;
        const auto& a = tag.path[next - 1];
        const auto& b = tag.path[next];
        from = a.at;
        to = b.at;
        share = std::clamp((t - a.t) / (b.t - a.t), 0.0, 1.0);
    } else if (tag.leave < 1e299 && tag.enter > -1e299) {
        // Reached only when both times were given, so an open stay keeps share 0. That is enough
        // there, because a tag that moves must have both.
        share = (t - tag.enter) / (tag.leave - tag.enter);
    }
    const Point at{from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share};
    const Point& reader = readers_[view % readers_.size()];
    // Antenna positions are offsets from the reader's: antenna 1, 0 on a reader at 5, 0 stands at
    // 6, 0, so a tag at 6, 2 is 2 m away.
    return std::hypot(at.x - (placed->x + reader.x), at.y - (placed->y + reader.y));
}

}  // namespace velmora::sim
