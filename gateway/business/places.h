// The places of the business events: zones (antennas that make one place) and doors (two sides,
// outside and inside, each some antennas or a zone), with what the standard events say about
// them (read point, business location, business step, disposition, time zone). The gateway's
// configuration file fills these (config_section.cpp); CheckPlaces refuses what cannot work.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::gateway::business {

// One antenna of one reader; antenna 0 stands for every antenna of the reader.
struct AntennaRef {
    std::string reader;
    int antenna = 0;
    bool operator==(const AntennaRef&) const = default;
};

// Where a configured value came from, for the messages that refuse it.
struct Origin {
    std::string file;
    int line = 0;
    std::string key;  // "zones[0].antennas"
};

// Entering: after `enter_reads` reads within `enter_within_ms`; leaving: no read for
// `leave_after_ms`.
struct Smoothing {
    int enter_reads = 2;
    int enter_within_ms = 1000;
    int leave_after_ms = 3000;
};

struct ZoneConfig {
    std::string name;
    std::vector<AntennaRef> antennas;
    std::string read_point;        // URI; "" for none
    std::string biz_location;      // URI; "" for none
    std::string biz_step;          // of its entered/left/moved events; "" for none
    std::string disposition;       // "" for none
    std::string time_zone;         // "+01:00"; "" for the business section's
    Smoothing smoothing{0, 0, 0};  // a 0 takes the business section's
    Origin origin, antennas_origin, biz_step_origin, disposition_origin;
};

struct DoorSide {
    std::vector<AntennaRef> antennas;
    std::string zone;  // a side may be a zone: its antennas
    Origin origin;
    bool Given() const { return !antennas.empty() || !zone.empty(); }
};

struct DoorConfig {
    std::string name;
    DoorSide outside, inside;
    std::string inward_step = "arriving";
    std::string outward_step = "departing";
    std::string inward_disposition;   // "" for none
    std::string outward_disposition;  // "" for none
    std::string read_point;
    std::string inside_location;   // bizLocation of an inward pass
    std::string outside_location;  // bizLocation of an outward pass
    std::string time_zone;
    int pass_ms = 3000;    // the longest a pass may take (and the gap that ends a tag's track)
    int window_ms = 400;   // reads averaged for a side's strength
    int margin = 6;        // RSSI units a side must lead by to count as the tag's side
    int confirm_ms = 200;  // how long the other side must lead, without a break, to count
    Origin origin, inward_step_origin, outward_step_origin, inward_disposition_origin,
        outward_disposition_origin;
};

struct BusinessOptions {
    std::vector<ZoneConfig> zones;
    std::vector<DoorConfig> doors;
    Smoothing smoothing;  // the zones' default
    std::string time_zone = "+00:00";
    bool digital_link = false;  // epcList as Digital Link URIs instead of pure identities
    std::string digital_link_base = "https://id.gs1.org";
    bool Any() const { return !zones.empty() || !doors.empty(); }
};

// What a reader has: its name and its antennas (bit n-1: antenna n; 0: not known, any of 1-8).
struct ReaderAntennas {
    std::string name;
    int antenna_mask = 0;
};

class PlaceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws PlaceError naming the file, the line and the key of the first mistake: an antenna of a
// reader that is not configured or lacks it, an antenna in two zones, a door with one side (or a
// side naming no zone there is), an unknown business step or disposition, a bad time zone, two
// places of one name.
void CheckPlaces(BusinessOptions& options, const std::vector<ReaderAntennas>& readers);

// A business step or disposition as the standard vocabulary names it ("arriving"), or a URI of
// one's own; nothing else.
bool KnownBizStep(const std::string& step);
bool KnownDisposition(const std::string& disposition);
// "+HH:MM" or "-HH:MM"; the offset in minutes.
bool ParseTimeZone(const std::string& text, int* minutes);

}  // namespace velmora::gateway::business
