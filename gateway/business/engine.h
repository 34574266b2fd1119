// The business event engine: reads in (reader, antenna, EPC, RSSI, time), events out: a tag
// entered a zone, left it, moved from one zone to another, passed a door inward or outward, or
// came to a door and went back. Pure logic on the times it is given (Tick(now) for what falls
// due), so its tests run on a fake clock. Not thread-safe: one caller at a time.
//
// Zones: a tag enters after `enter_reads` reads within `enter_within_ms` (one stray read is not
// enough), leaves after no read for `leave_after_ms`, and is in one zone at a time (entering
// another is a move, once the zone it was in has not read it for enter_within_ms). Doors: each
// side's strength is the median RSSI of its reads over the last `window_ms`; a side leads when
// both sides hear the tag and it is `margin` stronger with three reads or more (the tag's first
// side may be the only one heard, three times or more). When the other side has led for
// `confirm_ms` without a break, within `pass_ms` of the tag's last being on its side, the tag
// passed (outside to inside: inward). No read at either side for `pass_ms` ends the tag's
// track; one that came to the door line (neither side leading) and did not pass went back.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "gateway/business/places.h"

namespace velmora::gateway::business {

struct Read {
    std::string reader;
    int antenna = 0;
    std::string epc;  // upper-case hex
    int rssi = 0;
    std::int64_t time_ms = 0;
};

struct BusinessEvent {
    enum class Kind { Entered, Left, Moved, Passed, Returned };
    Kind kind = Kind::Entered;
    std::string epc;
    std::string reader;  // the read that decided it (Left: the tag's last read)
    int antenna = 0;
    int rssi = 0;
    std::int64_t time_ms = 0;  // of that read
    std::size_t place = 0;     // index of the zone (Entered, Left, Moved: the new one) or door
    std::size_t from = 0;      // Moved: the zone it left
    bool inward = false;       // Passed
};

// "zone_entered", "zone_left", "zone_moved", "door_passed", "door_returned".
const char* TypeName(BusinessEvent::Kind kind);

struct PassView {
    std::string epc;
    bool inward = false;
    std::int64_t time_ms = 0;
};

class Engine {
  public:
    // `options` as CheckPlaces left them (door sides given as zones carry the zones' antennas).
    // At most max_tags tags are followed per zone and per door; reads of more are counted.
    explicit Engine(const BusinessOptions& options, std::size_t max_tags = 100000);

    void OnRead(const Read& read, std::vector<BusinessEvent>& out);
    // What is due at `now_ms`: tags leaving zones, door tracks ending.
    void Tick(std::int64_t now_ms, std::vector<BusinessEvent>& out);
    // When Tick has something to do next (max when nothing).
    std::int64_t NextDue() const;

    const BusinessOptions& options() const { return options_; }
    // The tags in a zone now, with when they entered.
    std::vector<std::pair<std::string, std::int64_t>> TagsIn(std::size_t zone) const;
    // The door's last passes, newest last.
    const std::deque<PassView>& LastPasses(std::size_t door) const { return doors_[door].passes; }
    std::uint64_t Overflow() const { return overflow_; }

  private:
    struct ZoneTag {
        std::deque<std::int64_t> recent;  // reads while not in the zone yet
        bool present = false;
        std::int64_t entered_ms = 0;
        std::int64_t last_ms = 0;
        std::string reader;
        int antenna = 0;
        int rssi = 0;
    };
    struct Zone {
        std::unordered_map<std::string, ZoneTag> tags;
    };
    struct SideReads {
        std::deque<std::pair<std::int64_t, int>> reads;  // time, RSSI
    };
    struct Track {
        SideReads sides[2];           // 0 outside, 1 inside
        int side = -1;                // the side the tag is on, -1 before it is known
        std::int64_t on_side_ms = 0;  // when it was last on that side
        int leading = -1;             // the other side while it leads, not yet for confirm_ms
        std::int64_t leading_since = 0;
        std::int64_t last_ms = 0;
        bool at_line = false;  // both sides read it and neither led
        bool passed = false;
        std::string reader;
        int antenna = 0;
        int rssi = 0;
    };
    struct Door {
        std::unordered_map<std::string, Track> tracks;
        std::deque<PassView> passes;
    };
    struct Hit {
        std::size_t door;
        int side;
    };

    void ZoneRead(std::size_t zone, const Read& read, std::vector<BusinessEvent>& out);
    void DoorRead(std::size_t door, int side, const Read& read, std::vector<BusinessEvent>& out);

    BusinessOptions options_;
    std::size_t max_tags_;
    std::unordered_map<std::string, std::size_t> zone_of_;          // "reader:n" -> zone
    std::unordered_map<std::string, std::vector<Hit>> door_sides_;  // "reader:n" -> sides
    std::vector<Zone> zones_;
    std::vector<Door> doors_;
    std::unordered_map<std::string, std::size_t> current_zone_;  // EPC -> the zone it is in
    std::uint64_t overflow_ = 0;
    std::string key_;
};

}  // namespace velmora::gateway::business
