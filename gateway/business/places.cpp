/*
 * Checks the configured zones and doors against the readers and completes them in place.
 * CheckPlaces goes through the zones first, because a door side may name a zone and then takes
 * over its antennas. Zones left without smoothing values get the section's defaults. The small
 * Check functions each test one kind of value and end in Refuse, which throws, so the first
 * mistake stops the run and may leave the options partly filled.
 */
#include "gateway/business/places.h"

#include <algorithm>
#include <map>
#include <set>

namespace velmora::gateway::business {
namespace {

// The business steps and dispositions of the standard vocabulary (CBV 2.0).
const std::set<std::string> kBizSteps = {"accepting",
                                         "arriving",
                                         "assembling",
                                         "collecting",
                                         "commissioning",
                                         "consigning",
                                         "creating_class_instance",
                                         "cycle_counting",
                                         "decommissioning",
                                         "departing",
                                         "destroying",
                                         "disassembling",
                                         "dispensing",
                                         "encoding",
                                         "entering_exiting",
                                         "holding",
                                         "inspecting",
                                         "installing",
                                         "killing",
                                         "loading",
                                         "other",
                                         "packing",
                                         "picking",
                                         "receiving",
                                         "removing",
                                         "repackaging",
                                         "repairing",
                                         "replacing",
                                         "reserving",
                                         "retail_selling",
                                         "sampling",
                                         "sensor_reporting",
                                         "shipping",
                                         "staging_outbound",
                                         "stock_taking",
                                         "stocking",
                                         "storing",
                                         "transporting",
                                         "unloading",
                                         "unpacking",
                                         "void_shipping"};
// Matched by exact spelling and case: "in_transit" is found, "In_Transit" is not.
const std::set<std::string> kDispositions = {"active",
                                             "available",
                                             "completeness_inferred",
                                             "completeness_verified",
                                             "conformant",
                                             "container_closed",
                                             "container_open",
                                             "damaged",
                                             "destroyed",
                                             "dispensed",
                                             "disposed",
                                             "encoded",
                                             "expired",
                                             "in_progress",
                                             "in_transit",
                                             "inactive",
                                             "mismatch_class",
                                             "mismatch_instance",
                                             "mismatch_quantity",
                                             "needs_replacement",
                                             "no_pedigree_match",
                                             "non_conformant",
                                             "non_sellable_other",
                                             "partially_dispensed",
                                             "recalled",
                                             "reserved",
                                             "retail_sold",
                                             "returned",
                                             "sellable_accessible",
                                             "sellable_not_accessible",
                                             "stolen",
                                             "unavailable",
                                             "unknown"};

// A URI of one's own: a scheme, a colon and more, no spaces. The standard vocabulary's own
// URIs are written as its bare words in JSON-LD, so they are no URIs of one's own.
bool OwnUri(const std::string& text) {
    // rfind from position 0 is a prefix test. "urn:epcglobal:cbv:bizstep:arriving" is turned down
    // here, while the bare word "arriving" is found in the set above.
    for (const char* standard :
         {"urn:epcglobal:cbv", "http://ns.gs1.org/cbv/", "https://ns.gs1.org/cbv/"}) {
        if (text.rfind(standard, 0) == 0) return false;
    }
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    // Only the part before the first colon is held to the scheme's characters: "urn:example:step"
    // passes with "urn", "my_app:step" fails on the underscore.
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    // The cast keeps bytes above 0x7F out of the test: where char is signed, 0xC3 would be -61 and
    // count as a control character. Spaces, tabs and line breaks are what it catches.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

[[noreturn]] void Refuse(const Origin& origin, const std::string& message) {
    throw PlaceError(origin.file + ":" + std::to_string(origin.line) + ": " + origin.key + ": " +
                     message);
}

// Writes a reference the way the configuration does, so a message quotes what the user typed:
// "dock" for the whole reader, "dock:2" for one antenna.
std::string Name(const AntennaRef& ref) {
    return ref.antenna == 0 ? ref.reader : ref.reader + ":" + std::to_string(ref.antenna);
}

void CheckAntennas(const std::vector<AntennaRef>& antennas, const Origin& origin,
                   const std::map<std::string, int>& readers) {
    if (antennas.empty()) Refuse(origin, "names no antenna (give [\"reader:1\", ...])");
    for (const AntennaRef& ref : antennas) {
        const auto reader = readers.find(ref.reader);
        if (reader == readers.end()) {
            std::string known;
            for (const auto& [name, mask] : readers)
                known += (known.empty() ? "" : ", ") + name;
            Refuse(origin, "\"" + Name(ref) + "\": no reader is named '" + ref.reader + "'" +
                               (known.empty() ? "" : " (readers: " + known + ")"));
        }
        // Must come before the mask test, whose shift by antenna - 1 is only defined for small,
        // non-negative counts. 0 passes, as it stands for the whole reader.
        if (ref.antenna < 0 || ref.antenna > 8) {
            Refuse(origin, "\"" + Name(ref) + "\": antennas are 1 to 8");
        }
        const int mask = reader->second;
        // Antenna n is bit n-1. With mask 5 (binary 101) the reader has antennas 1 and 3; antenna
        // 2 tests bit value 2, finds 0 and is refused with "1, 3". A mask of 0 means the antennas
        // are not known, so any of 1 to 8 is accepted.
        if (ref.antenna > 0 && mask != 0 && (mask & (1 << (ref.antenna - 1))) == 0) {
            std::string has;
            for (int a = 1; a <= 8; ++a) {
                if (mask & (1 << (a - 1))) has += (has.empty() ? "" : ", ") + std::to_string(a);
            }
            Refuse(origin, "\"" + Name(ref) + "\": reader '" + ref.reader + "' has no antenna " +
                               std::to_string(ref.antenna) + " (its inventory uses " + has + ")");
        }
    }
}

void CheckStep(const std::string& step, const Origin& origin) {
    if (!step.empty() && !KnownBizStep(step)) {
        Refuse(origin, "unknown bizStep \"" + step +
                           "\": use a step of the standard vocabulary (arriving, departing, "
                           "receiving, shipping, ...) or a URI of your own");
    }
}

void CheckDisposition(const std::string& disposition, const Origin& origin) {
    if (!disposition.empty() && !KnownDisposition(disposition)) {
        Refuse(origin, "unknown disposition \"" + disposition +
                           "\": use one of the standard vocabulary (in_progress, in_transit, "
                           "active, ...) or a URI of your own");
    }
}

// Tests the form only: the parsed minutes are dropped and the options keep the text. An empty zone
// counts as not given and passes.
void CheckTimeZone(const std::string& zone, const Origin& origin) {
    int minutes = 0;
    if (!zone.empty() && !ParseTimeZone(zone, &minutes)) {
        Refuse(origin, "time_zone \"" + zone + "\": write the offset as +HH:MM or -HH:MM");
    }
}

}  // namespace

bool KnownBizStep(const std::string& step) {
    return kBizSteps.count(step) > 0 || (step.find(':') != std::string::npos && OwnUri(step));
}

bool KnownDisposition(const std::string& disposition) {
    return kDispositions.count(disposition) > 0 ||
           (disposition.find(':') != std::string::npos && OwnUri(disposition));
}

// The sign applies to hours and minutes together: "+05:30" gives 330 and "-03:30" gives -210. On
// false, *minutes is left as it was, so a caller must look at the result first.
bool ParseTimeZone(const std::string& text, int* minutes) {
    // The length is tested first, which makes the fixed positions below valid to read. It also
    // rules out short forms such as "+1:00" and "Z".
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return false;
    for (const int i : {1, 2, 4, 5}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const int hours = (text[1] - '0') * 10 + (text[2] - '0');
    const int mins = (text[4] - '0') * 10 + (text[5] - '0');
    // Offsets end at 14:00 either way: "+14:00" passes with 840, "+14:01" and "+15:00" do not.
    if (hours > 14 || mins > 59 || (hours == 14 && mins != 0)) return false;
    *minutes = (text[0] == '-' ? -1 : 1) * (hours * 60 + mins);
    return true;
}

// Call it once per set of options: a side that names a zone has that zone's antennas afterwards,
// and a second run would refuse it for having both. The options must be kept after the call, since
// the filled-in smoothing and antennas are written there.
void CheckPlaces(BusinessOptions& options, const std::vector<ReaderAntennas>& readers) {
    CheckTimeZone(options.time_zone, Origin{"", 0, "business.time_zone"});
    std::map<std::string, int> masks;
    for (const ReaderAntennas& reader : readers)
        masks[reader.name] = reader.antenna_mask;

    std::set<std::string> names;
    // Points into options.zones, so that vector must not grow or be reordered while the doors are
    // checked.
    std::map<std::string, const ZoneConfig*> zones;
    std::map<std::string, std::string> zone_of_antenna;  // "reader:n" -> zone
    for (ZoneConfig& zone : options.zones) {
        if (zone.name.empty()) Refuse(zone.origin, "a zone needs a name");
        // The set is shared with the doors below, so a door cannot take a zone's name either.
        if (!names.insert(zone.name).second) {
            Refuse(zone.origin, "two places are named '" + zone.name + "'");
        }
        CheckAntennas(zone.antennas, zone.antennas_origin, masks);
        for (const AntennaRef& ref : zone.antennas) {
            // A tag is in one zone at a time, so one antenna makes one zone only.
            for (int a = 1; a <= 8; ++a) {
                // A whole-reader reference claims all eight keys: "dock" takes dock:1 to dock:8,
                // so another zone with "dock:3" collides with it. A reference with a number claims
                // just its own key.
                if (ref.antenna != 0 && ref.antenna != a) continue;
                const std::string key = ref.reader + ":" + std::to_string(a);
                const auto [at, fresh] = zone_of_antenna.emplace(key, zone.name);
                // emplace keeps the first owner and returns it. A zone may name an antenna twice,
                // as with "dock" and "dock:1"; only a different zone is refused.
                if (!fresh && at->second != zone.name) {
                    Refuse(zone.antennas_origin, "antenna " + key + " is in zone '" + at->second +
                                                     "' already; a tag is in one zone at a time");
                }
            }
        }
        CheckStep(zone.biz_step, zone.biz_step_origin);
        CheckDisposition(zone.disposition, zone.disposition_origin);
        CheckTimeZone(zone.time_zone, zone.origin);
        // Each value is inherited on its own: a zone with 3, 0, 0 under a section with 2, 1000,
        // 3000 ends up with 3, 1000, 3000.
        if (zone.smoothing.enter_reads == 0)
            zone.smoothing.enter_reads = options.smoothing.enter_reads;
        if (zone.smoothing.enter_within_ms == 0)
            zone.smoothing.enter_within_ms = options.smoothing.enter_within_ms;
        if (zone.smoothing.leave_after_ms == 0)
            zone.smoothing.leave_after_ms = options.smoothing.leave_after_ms;
        // Entered only after the zone's checks, so a zone found by a door has at least one
        // antenna, and its antennas are known to fit the readers.
        zones[zone.name] = &zone;
    }
    for (DoorConfig& door : options.doors) {
        if (door.name.empty()) Refuse(door.origin, "a door needs a name");
        if (!names.insert(door.name).second) {
            Refuse(door.origin, "two places are named '" + door.name + "'");
        }
        // Runs the same checks for both sides. The tuples hold pointers, so that the antennas
        // filled in below land in the door itself and not in a copy.
        for (auto [side, word, other] : {std::tuple{&door.outside, "outside", &door.inside},
                                         std::tuple{&door.inside, "inside", &door.outside}}) {
            // A side that was not given has no line of its own to report, so the message points to
            // the other side, or to the door when both are absent.
            if (!side->Given()) {
                Refuse(other->Given() ? other->origin : door.origin,
                       "door '" + door.name + "' has no " + word +
                           " side: a door needs both, outside and inside (antennas or a zone)");
            }
            // Has to precede the copy below, after which a side given as a zone has both.
            if (!side->zone.empty() && !side->antennas.empty()) {
                Refuse(side->origin, "a side is antennas or a zone, not both");
            }
            if (!side->zone.empty()) {
                const auto zone = zones.find(side->zone);
                if (zone == zones.end()) {
                    Refuse(side->origin, "no zone is named '" + side->zone + "'");
                }
                // From here on the side is a plain list of antennas, and the overlap test below
                // need not know about zones. They were checked with the zone already.
                side->antennas = zone->second->antennas;
            } else {
                CheckAntennas(side->antennas, side->origin, masks);
            }
        }
        // Waits until both sides are filled, so it also catches two sides that name the same zone.
        // Antenna 0 overlaps every antenna of its reader: "dock" against "dock:2" is refused,
        // "dock:1" against "dock:2" passes.
        for (const AntennaRef& a : door.outside.antennas) {
            for (const AntennaRef& b : door.inside.antennas) {
                if (a.reader == b.reader &&
                    (a.antenna == b.antenna || a.antenna == 0 || b.antenna == 0)) {
                    Refuse(door.inside.origin, "antenna " + Name(b) +
                                                   " is on both sides; the sides of a door "
                                                   "need antennas of their own");
                }
            }
        }
        // Empty steps, dispositions and time zones pass and stay empty; unlike a zone's smoothing,
        // nothing is filled in for them here.
        CheckStep(door.inward_step, door.inward_step_origin);
        CheckStep(door.outward_step, door.outward_step_origin);
        CheckDisposition(door.inward_disposition, door.inward_disposition_origin);
        CheckDisposition(door.outward_disposition, door.outward_disposition_origin);
        CheckTimeZone(door.time_zone, door.origin);
    }
}

}  // namespace velmora::gateway::business
