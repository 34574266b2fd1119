// A scenario: tags that enter and leave the field at given times, move along a path, and are
// seen by the reader's antennas according to their distance (sim/README.md, "Scenario file").
// One scenario may be shared by several readers, each seeing it from its own position.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/gen2_tag.h"

namespace velmora::sim {

struct Point {
    double x = 0;
    double y = 0;
};

// RSSI byte = rssi_at_1m - rssi_per_decade x log10(distance in m, at least 0.1) + noise
// (a normal draw of deviation rssi_noise), held to 0-255. A tag is read with chance 1 up to
// range - edge, falling in a straight line to 0 at range. Beyond range and up to stray_range,
// reflections read it now and then: with chance `stray` per round, at the RSSI its distance
// gives (stray reads).
struct RadioModel {
    double rssi_at_1m = 200;
    double rssi_per_decade = 30;
    double rssi_noise = 2;
    double range = 4;
    double edge = 1;
    double stray = 0;
    double stray_range = 0;

    double ReadChance(double distance) const;
    // The farthest distance at which a tag may be read at all.
    double Reach() const { return stray > 0 && stray_range > range ? stray_range : range; }
    std::uint8_t Rssi(double distance, double normal_draw) const;
};

struct ScenarioTag {
    Gen2Tag tag;
    double enter = -1e300;  // seconds from the start of the scenario
    double leave = 1e300;
    Point from;  // where it is at `enter` (and all the time when it does not move)
    Point to;    // where it is at `leave`
    // Or a path: where it is at each time (seconds from the start), in a straight line between
    // one point and the next; `enter` and `leave` are its first and last time.
    struct Waypoint {
        double t = 0;
        Point at;
    };
    std::vector<Waypoint> path;
    std::uint8_t antennas = 0xFF;  // the antennas that may see it at all
};

class Scenario {
  public:
    // Nothing, with a message naming the entry and the key, when the text is not a scenario.
    static std::shared_ptr<const Scenario> Parse(const std::string& text, std::string* error,
                                                 std::uint8_t antennas = 8);
    static std::shared_ptr<const Scenario> Load(const std::string& path, std::string* error,
                                                std::uint8_t antennas = 8);
    // A built-in scenario by name (sim/scenarios/NAME.json), or a file by path: a name is a
    // text without '/', '\\' or '.'.
    static std::shared_ptr<const Scenario> Find(const std::string& name_or_path, std::string* error,
                                                std::uint8_t antennas = 8);
    // The names of the built-in scenarios, comma-separated.
    static std::string BuiltInNames();

    const std::vector<ScenarioTag>& tags() const { return tags_; }
    const RadioModel& radio() const { return radio_; }
    std::optional<std::uint64_t> seed() const { return seed_; }
    std::size_t views() const { return readers_.size(); }

    // The distance from antenna `antenna` (1 to 8) of reader position `view` (taken modulo the
    // positions there are) to tag `index` at `t` seconds; nothing when the tag is not in the
    // field then, or that antenna is not placed or may not see it.
    std::optional<double> Distance(std::size_t index, std::uint8_t antenna, double t,
                                   std::size_t view) const;

  private:
    std::vector<ScenarioTag> tags_;
    RadioModel radio_;
    std::optional<std::uint64_t> seed_;
    std::vector<std::optional<Point>> antennas_ = std::vector<std::optional<Point>>(8);
    std::vector<Point> readers_{Point{}};
};

}  // namespace velmora::sim
