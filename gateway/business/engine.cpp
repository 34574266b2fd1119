/*
 * Turns antenna reads into zone and door events from a small state kept per tag and place. The
 * constructor expands the configured antennas into two lookup maps; OnRead looks a read up in both
 * and hands it to ZoneRead and DoorRead, which append to out what that read decides. What silence
 * decides, a tag leaving a zone or going back from a door, comes from Tick, which also frees the
 * state of quiet tags, so the caller has to keep calling it. current_zone_ links the zones: it
 * holds an EPC exactly while one of them has that tag present.
 */
#include "gateway/business/engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::gateway::business {
namespace {

constexpr std::size_t kPassesKept = 50;

// The deque must not be empty, since values[middle] is read unconditionally; DoorRead calls this
// only when both sides have reads. The buffer is kept per thread so that a read does not allocate
// each time.
double Median(const std::deque<std::pair<std::int64_t, int>>& reads) {
    thread_local std::vector<int> values;
    values.clear();
    for (const auto& read : reads)
        values.push_back(read.second);
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(middle), values.end());
    double median = values[middle];
    if (values.size() % 2 == 0) {
        // nth_element leaves the smaller half, unsorted, in front of middle, so its maximum is the
        // other middle value. For -60, -50, -70, -52 the upper one is -52 and the lower -60, which
        // gives -56.
        median = (median + *std::max_element(values.begin(), values.begin() + long(middle))) / 2;
    }
    return median;
}

// The antenna becomes a single digit, which holds for 1 to 8, the range both callers keep to. The
// constructor and OnRead must build keys the same way or lookups miss.
void Key(std::string& key, const std::string& reader, int antenna) {
    key.assign(reader);
    key += ':';
    key += static_cast<char>('0' + antenna);
}

}  // namespace

const char* TypeName(BusinessEvent::Kind kind) {
    switch (kind) {
        case BusinessEvent::Kind::Entered:
            return "zone_entered";
        case BusinessEvent::Kind::Left:
            return "zone_left";
        case BusinessEvent::Kind::Moved:
            return "zone_moved";
        case BusinessEvent::Kind::Passed:
            return "door_passed";
        case BusinessEvent::Kind::Returned:
            return "door_returned";
    }
    return "";
}

Engine::Engine(const BusinessOptions& options, std::size_t max_tags)
    : options_(options),
      max_tags_(max_tags),
      zones_(options.zones.size()),
      doors_(options.doors.size()) {
    std::string key;
    for (std::size_t z = 0; z < options_.zones.size(); ++z) {
        for (const AntennaRef& ref : options_.zones[z].antennas) {
            for (int a = 1; a <= 8; ++a) {
                // Antenna 0 in the configuration stands for all eight antennas of the reader.
                if (ref.antenna != 0 && ref.antenna != a) continue;
                Key(key, ref.reader, a);
                // emplace keeps the first entry, so an antenna listed in two zones belongs to the
                // one configured first.
                zone_of_.emplace(key, z);
            }
        }
    }
    for (std::size_t d = 0; d < options_.doors.size(); ++d) {
        const DoorConfig& door = options_.doors[d];
        for (int side = 0; side < 2; ++side) {
            for (const AntennaRef& ref : (side == 0 ? door.outside : door.inside).antennas) {
                for (int a = 1; a <= 8; ++a) {
                    if (ref.antenna != 0 && ref.antenna != a) continue;
                    Key(key, ref.reader, a);
                    // A list, unlike the zone map, because one antenna may serve several doors.
                    door_sides_[key].push_back({d, side});
                }
            }
        }
    }
}

void Engine::OnRead(const Read& read, std::vector<BusinessEvent>& out) {
    if (read.antenna < 1 || read.antenna > 8 || read.epc.empty()) return;
    Key(key_, read.reader, read.antenna);
    if (const auto zone = zone_of_.find(key_); zone != zone_of_.end()) {
        ZoneRead(zone->second, read, out);
    }
    if (const auto hits = door_sides_.find(key_); hits != door_sides_.end()) {
        for (const Hit& hit : hits->second)
            DoorRead(hit.door, hit.side, read, out);
    }
}

void Engine::ZoneRead(std::size_t z, const Read& read, std::vector<BusinessEvent>& out) {
    Zone& zone = zones_[z];
    auto found = zone.tags.find(read.epc);
    if (found == zone.tags.end()) {
        // Only a tag new to this zone is turned away when the table is full; those already
        // followed go on. Overflow counts refused reads, not tags, and a read can count once for
        // its zone and again for a door.
        if (zone.tags.size() >= max_tags_) {
            ++overflow_;
            return;
        }
        found = zone.tags.emplace(read.epc, ZoneTag{}).first;
    }
    ZoneTag& tag = found->second;
    // A read that arrives late must not move last_ms back, or the tag would leave too early.
    tag.last_ms = std::max(tag.last_ms, read.time_ms);
    tag.reader = read.reader;
    tag.antenna = read.antenna;
    tag.rssi = read.rssi;
    // For a present tag the refreshed last_ms is all that matters: it puts off the leaving in
    // Tick.
    if (tag.present) return;

    const ZoneConfig& config = options_.zones[z];
    tag.recent.push_back(read.time_ms);
    while (!tag.recent.empty() &&
           tag.recent.front() < read.time_ms - config.smoothing.enter_within_ms) {
        tag.recent.pop_front();
    }
    // A read exactly enter_within_ms old still counts. With 3 reads within 1000 ms, reads at 0,
    // 400 and 1000 let the tag in at 1000.
    if (static_cast<int>(tag.recent.size()) < config.smoothing.enter_reads) return;
    const auto current = current_zone_.find(read.epc);
    if (current != current_zone_.end() && current->second != z) {
        // Where zones overlap, a tag stays in the zone it is in while that zone still reads
        // it: it moves once the other zone has it and its own has not for enter_within_ms.
        const auto& there = zones_[current->second].tags;
        const auto stay = there.find(read.epc);
        if (stay != there.end() &&
            read.time_ms - stay->second.last_ms < config.smoothing.enter_within_ms) {
            // The reads gathered here are kept, so the move can follow as soon as the other zone
            // falls quiet. With enter_within_ms 1000 and the other zone's last read at 5000, a
            // read here at 5900 stops at this point and one at 6000 goes on.
            return;
        }
    }

    tag.recent.clear();
    tag.present = true;
    tag.entered_ms = read.time_ms;
    BusinessEvent event;
    event.kind = BusinessEvent::Kind::Entered;
    event.epc = read.epc;
    event.reader = read.reader;
    event.antenna = read.antenna;
    event.rssi = read.rssi;
    event.time_ms = read.time_ms;
    event.place = z;
    if (current != current_zone_.end() && current->second != z) {
        // A tag is in one zone at a time: entering this one ends its stay in the other.
        event.kind = BusinessEvent::Kind::Moved;
        event.from = current->second;
        // Erasing the old zone's record keeps Tick from reporting a Left for it later. The
        // reference tag stays valid, as it points into another zone's map.
        zones_[current->second].tags.erase(read.epc);
        current->second = z;
    } else {
        current_zone_[read.epc] = z;
    }
    out.push_back(std::move(event));
}

void Engine::DoorRead(std::size_t d, int side, const Read& read, std::vector<BusinessEvent>& out) {
    const DoorConfig& config = options_.doors[d];
    Door& door = doors_[d];
    auto found = door.tracks.find(read.epc);
    if (found == door.tracks.end()) {
        if (door.tracks.size() >= max_tags_) {
            ++overflow_;
            return;
        }
        found = door.tracks.emplace(read.epc, Track{}).first;
    }
    Track& track = found->second;
    track.last_ms = std::max(track.last_ms, read.time_ms);
    track.reader = read.reader;
    track.antenna = read.antenna;
    track.rssi = read.rssi;
    SideReads& reads = track.sides[side];
    reads.reads.emplace_back(read.time_ms, read.rssi);
    // Both sides are trimmed, not just the one that was read, so a side that has gone silent loses
    // its weight. A read exactly window_ms old is dropped here.
    for (SideReads& each : track.sides) {
        while (!each.reads.empty() && each.reads.front().first <= read.time_ms - config.window_ms) {
            each.reads.pop_front();
        }
    }

    // A side's strength is the median of its reads in the window, so one stray read, however
    // strong, does not move it; the side that leads needs three reads or more.
    const std::size_t n0 = track.sides[0].reads.size();
    const std::size_t n1 = track.sides[1].reads.size();
    int leading = -1;
    if (n0 > 0 && n1 > 0) {
        const double l0 = Median(track.sides[0].reads);
        const double l1 = Median(track.sides[1].reads);
        // A margin reached with fewer than three reads gives no lead and does not mark the line
        // either, because the last branch needs a difference below the margin. With margin 6,
        // medians of -50 and -60 from two outside reads change nothing, while -55 and -58 set
        // at_line.
        if (l0 - l1 >= config.margin && n0 >= 3) {
            leading = 0;
        } else if (l1 - l0 >= config.margin && n1 >= 3) {
            leading = 1;
        } else if (std::abs(l0 - l1) < config.margin) {
            track.at_line = true;
        }
    } else if (track.side < 0 && n0 >= 3) {
        // Being heard on one side alone counts only until the tag has a side. After that it leaves
        // leading at -1, which breaks a lead being confirmed and does not refresh on_side_ms.
        leading = 0;  // where it was first seen, when only one side hears it
    } else if (track.side < 0 && n1 >= 3) {
        leading = 1;
    }
    if (leading < 0 || leading == track.side) {
        track.leading = -1;  // the other side's lead, if any, is broken
        if (leading < 0) return;
    } else if (track.side >= 0) {
        // The other side leads: it counts once it has led for confirm_ms without a break.
        if (track.leading != leading) {
            track.leading = leading;
            track.leading_since = read.time_ms;
        }
        // With confirm_ms 300, a lead that starts at 10000 is still waiting at 10200 and gets
        // through at 10300.
        if (read.time_ms - track.leading_since < config.confirm_ms) return;
        track.leading = -1;
    }
    // confirm_ms is added because the wait for confirmation has already used up that much time
    // since on_side_ms. If the tag took longer than the sum, no event is made, but the tag still
    // changes side below.
    if (track.side >= 0 && leading != track.side &&
        read.time_ms - track.on_side_ms <= config.pass_ms + config.confirm_ms) {
        const bool inward = track.side == 0;
        BusinessEvent event;
        event.kind = BusinessEvent::Kind::Passed;
        event.epc = read.epc;
        event.reader = read.reader;
        event.antenna = read.antenna;
        event.rssi = read.rssi;
        event.time_ms = read.time_ms;
        event.place = d;
        event.inward = inward;
        out.push_back(std::move(event));
        // Stays set for the rest of the track, so a tag that has passed does not also give a
        // Returned when the track ends.
        track.passed = true;
        door.passes.push_back({read.epc, inward, read.time_ms});
        if (door.passes.size() > kPassesKept) door.passes.pop_front();
    }
    // A line mark belongs to the side the tag was on, so it is dropped when the side changes,
    // including when the first side is settled.
    if (leading != track.side) track.at_line = false;
    track.side = leading;
    // Reached also when the tag's own side leads again, which restarts the time allowed for a
    // pass.
    track.on_side_ms = read.time_ms;
}

void Engine::Tick(std::int64_t now_ms, std::vector<BusinessEvent>& out) {
    for (std::size_t z = 0; z < zones_.size(); ++z) {
        const Smoothing& smoothing = options_.zones[z].smoothing;
        auto& tags = zones_[z].tags;
        for (auto it = tags.begin(); it != tags.end();) {
            ZoneTag& tag = it->second;
            if (tag.present && now_ms - tag.last_ms >= smoothing.leave_after_ms) {
                BusinessEvent event;
                event.kind = BusinessEvent::Kind::Left;
                event.epc = it->first;
                event.reader = tag.reader;
                event.antenna = tag.antenna;
                event.rssi = tag.rssi;
                // The event carries the time of the last read, not now_ms, so a late Tick does not
                // shift it.
                event.time_ms = tag.last_ms;
                event.place = z;
                out.push_back(std::move(event));
                // Must come before the erase below, which destroys the key it->first refers to.
                // Without it the next entry elsewhere would look like a move.
                current_zone_.erase(it->first);
                it = tags.erase(it);
            } else if (!tag.present && now_ms - tag.last_ms >= smoothing.enter_within_ms) {
                it = tags.erase(it);  // stray reads that never made it in
            } else {
                ++it;
            }
        }
    }
    for (std::size_t d = 0; d < doors_.size(); ++d) {
        const DoorConfig& config = options_.doors[d];
        auto& tracks = doors_[d].tracks;
        for (auto it = tracks.begin(); it != tracks.end();) {
            const Track& track = it->second;
            if (now_ms - track.last_ms < config.pass_ms) {
                ++it;
                continue;
            }
            // A track that never settled on a side ends without an event, since there is no side
            // it could have gone back to.
            if (track.at_line && !track.passed && track.side >= 0) {
                BusinessEvent event;
                event.kind = BusinessEvent::Kind::Returned;
                event.epc = it->first;
                event.reader = track.reader;
                event.antenna = track.antenna;
                event.rssi = track.rssi;
                event.time_ms = track.last_ms;
                event.place = d;
                event.inward = track.side == 1;  // the side it went back to
                out.push_back(std::move(event));
            }
            // The next read of this tag starts a new track with its side unknown.
            it = tracks.erase(it);
        }
    }
}

// Uses the same limits as Tick, which compares with >=, so a Tick at exactly the returned time
// handles the entry that set it. It walks through all followed tags, so its cost grows with their
// number.
std::int64_t Engine::NextDue() const {
    std::int64_t due = std::numeric_limits<std::int64_t>::max();
    for (std::size_t z = 0; z < zones_.size(); ++z) {
        const Smoothing& smoothing = options_.zones[z].smoothing;
        for (const auto& [epc, tag] : zones_[z].tags) {
            due = std::min(due, tag.last_ms + (tag.present ? smoothing.leave_after_ms
                                                           : smoothing.enter_within_ms));
        }
    }
    for (std::size_t d = 0; d < doors_.size(); ++d) {
        for (const auto& [epc, track] : doors_[d].tracks)
            due = std::min(due, track.last_ms + options_.doors[d].pass_ms);
    }
    return due;
}

std::vector<std::pair<std::string, std::int64_t>> Engine::TagsIn(std::size_t zone) const {
    std::vector<std::pair<std::string, std::int64_t>> tags;
    for (const auto& [epc, tag] : zones_[zone].tags) {
        if (tag.present) tags.emplace_back(epc, tag.entered_ms);
    }
    // The map has no useful order; sorting by entry time and then by EPC gives the same list for
    // the same contents.
    std::sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) {
        return a.second < b.second || (a.second == b.second && a.first < b.first);
    });
    return tags;
}

}  // namespace velmora::gateway::business
