/*
 * Turns one top-level section of the TOML configuration into fields of Options. Each kind of table
 * has a map from key to function; Apply looks up each key of the table and lets its row check and
 * store the value through helpers such as Integer, Uri and Antennas. ReadConfigKey picks the rows
 * for the section and then checks that required keys were given. Mistakes end in Fail, which
 * throws, so reading stops at the first one.
 */
#include "gateway/business/config_section.h"

#include <algorithm>
#include <functional>
#include <map>
#include <regex>

namespace velmora::gateway::business {
namespace {

// Names the table being read, for messages and origins. The file name is held by reference, so
// that string must outlive it.
struct Where {
    const std::string& file;
    std::string table;  // "zones[0]"
};

// An empty key stands for the table itself and an empty table for the top level: "zones[0]" with
// "name" gives "zones[0].name", with no key "zones[0]", and the key "zones" with no table "zones".
Origin OriginOf(const Where& where, const toml::node& node, const std::string& key) {
    return Origin{where.file, static_cast<int>(node.source().begin.line),
                  where.table.empty() ? key
                  : key.empty()       ? where.table
                                      : where.table + "." + key};
}

// Builds messages such as "gw.toml:12: zones[0].name: is required". It does not return, so callers
// may use a pointer or optional right after the test that calls it.
[[noreturn]] void Fail(const Where& where, const toml::node& node, const std::string& key,
                       const std::string& message) {
    const Origin origin = OriginOf(where, node, key);
    throw PlaceError(origin.file + ":" + std::to_string(origin.line) + ": " + origin.key + ": " +
                     message);
}

// Both bounds are inclusive. The rows cast the result to int or std::size_t without another check,
// so a row's max must fit the type it casts to.
long long Integer(const Where& w, const toml::node& node, const std::string& key, long long min,
                  long long max) {
    const auto value = node.value<long long>();
    // value() in toml++ also converts from some other types; is_integer() admits real TOML
    // integers only.
    if (!node.is_integer() || !value) Fail(w, node, key, "must be an integer");
    if (*value < min || *value > max) {
        Fail(w, node, key, "must be from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return *value;
}

std::string Text(const Where& w, const toml::node& node, const std::string& key) {
    if (!node.is_string()) Fail(w, node, key, "must be a string");
    return *node.value<std::string>();
}

// Asks only for the general shape: a scheme that starts with a letter, a colon and at least one
// more character, with no white space. So "urn:x" passes, while "urn:" and "1a:x" fail.
std::string Uri(const Where& w, const toml::node& node, const std::string& key) {
    std::string text = Text(w, node, key);
    static const std::regex kUri(R"([A-Za-z][A-Za-z0-9+.-]*:[^\s]+)");
    if (text.size() > 1024 || !std::regex_match(text, kUri)) {
        Fail(w, node, key,
             "\"" + text.substr(0, 80) +
                 "\" is no URI (for example urn:epc:id:sgln:0614141.00777.0)");
    }
    return text;
}

// Runs the parser that Delivery uses and keeps only its verdict, so a bad URL is reported with its
// line here and not when a Delivery is built. The text is returned unchanged.
std::string HttpUrl(const Where& w, const toml::node& node, const std::string& key) {
    std::string text = Text(w, node, key);
    try {
        ParseHttpUrl(text);
    } catch (const std::invalid_argument& error) {
        Fail(w, node, key, error.what());
    }
    return text;
}

// Splits "dock:3" into reader "dock" and antenna 3. Without a colon, ref.antenna keeps its
// default, the form for a whole reader. "dock:123" fails the pattern, while "dock:9" passes it and
// is stopped by the range test.
AntennaRef Antenna(const Where& w, const toml::node& node, const std::string& key) {
    const std::string text = Text(w, node, key);
    static const std::regex kRef(R"(([A-Za-z0-9_.-]{1,64})(?::([0-9]{1,2}))?)");
    std::smatch match;
    if (!std::regex_match(text, match, kRef)) {
        Fail(w, node, key,
             "\"" + text.substr(0, 80) +
                 "\": name an antenna as \"reader:N\" (N 1-8) or a whole reader "
                 "as \"reader\"");
    }
    AntennaRef ref;
    ref.reader = match[1];
    if (match[2].matched) {
        ref.antenna = std::stoi(match[2]);
        if (ref.antenna < 1 || ref.antenna > 8) {
            Fail(w, node, key, "\"" + text + "\": antennas are 1 to 8");
        }
    }
    return ref;
}

// Never returns an empty list, so an empty antennas field later means that the key was missing. A
// bad item is reported at its own line, under the list's key.
std::vector<AntennaRef> Antennas(const Where& w, const toml::node& node, const std::string& key) {
    const toml::array* list = node.as_array();
    if (list == nullptr) Fail(w, node, key, "must be a list of antennas, [\"reader:1\", ...]");
    std::vector<AntennaRef> refs;
    for (const toml::node& item : *list)
        refs.push_back(Antenna(w, item, key));
    if (refs.empty()) Fail(w, node, key, "names no antenna");
    return refs;
}

// Accepts only names found in allowed, spelled exactly so, and keeps their order and repeats. An
// empty list is a mistake, not a way to ask for no events.
std::vector<std::string> EventTypes(const Where& w, const toml::node& node, const std::string& key,
                                    const std::vector<std::string>& allowed) {
    const toml::array* list = node.as_array();
    if (list == nullptr) Fail(w, node, key, "must be a list of event types");
    std::vector<std::string> types;
    for (const toml::node& item : *list) {
        const std::string type = Text(w, item, key);
        if (std::find(allowed.begin(), allowed.end(), type) == allowed.end()) {
            std::string names;
            for (const std::string& name : allowed)
                names += (names.empty() ? "" : ", ") + name;
            Fail(w, item, key, "unknown event type \"" + type + "\" (types: " + names + ")");
        }
        types.push_back(type);
    }
    if (types.empty()) Fail(w, node, key, "names no event type");
    return types;
}

// Stores the text and its place before the check, so after a throw into may hold the refused
// value. The place is kept so that later checks can point at this key's line.
void Step(const Where& w, const toml::node& node, const std::string& key, std::string& into,
          Origin& origin) {
    into = Text(w, node, key);
    origin = OriginOf(w, node, key);
    if (!KnownBizStep(into)) {
        Fail(w, node, key,
             "unknown bizStep \"" + into.substr(0, 80) +
                 "\": use a step of the standard vocabulary (arriving, departing, "
                 "receiving, shipping, ...) or a URI of your own");
    }
}

void Disposition(const Where& w, const toml::node& node, const std::string& key, std::string& into,
                 Origin& origin) {
    into = Text(w, node, key);
    origin = OriginOf(w, node, key);
    if (!KnownDisposition(into)) {
        Fail(w, node, key,
             "unknown disposition \"" + into.substr(0, 80) +
                 "\": use one of the standard vocabulary (in_progress, in_transit, "
                 "active, ...) or a URI of your own");
    }
}

// Parses only to validate: the minutes are discarded and the option keeps the text.
std::string TimeZone(const Where& w, const toml::node& node, const std::string& key) {
    std::string text = Text(w, node, key);
    int minutes = 0;
    if (!ParseTimeZone(text, &minutes)) {
        Fail(w, node, key, "\"" + text.substr(0, 80) + "\": write the offset as +HH:MM or -HH:MM");
    }
    return text;
}

// Maps a key to the function that checks its value and stores it in Target. A new key needs a new
// row; Apply stays as it is.
template <class Target>
using Rows =
    std::map<std::string,
             std::function<void(const Where&, const toml::node&, const std::string&, Target&)>>;

// Rows run in the order of the toml++ table, which is sorted by key, not in the order of the file,
// so no row may rely on another having run. Keys that are not given leave their fields of target
// as they were.
template <class Target>
void Apply(const Where& where, const toml::table& table, const Rows<Target>& rows, Target& target) {
    for (const auto& [key, node] : table) {
        const std::string name(key.str());
        const auto row = rows.find(name);
        if (row == rows.end()) Fail(where, node, name, "unknown key");
        row->second(where, node, name, target);
    }
}

// Adds the smoothing keys to the rows of a Target that keeps its Smoothing in member, so that
// [business] and [[zones]] share names and ranges. The pointer to member is applied to the target
// given at each call.
template <class Target>
void Smooth(Rows<Target>& rows, Smoothing Target::*member) {
    rows["enter_reads"] = [member](auto& w, auto& n, auto& k, Target& t) {
        (t.*member).enter_reads = int(Integer(w, n, k, 1, 1000));
    };
    rows["enter_within_ms"] = [member](auto& w, auto& n, auto& k, Target& t) {
        (t.*member).enter_within_ms = int(Integer(w, n, k, 1, 3600000));
    };
    rows["leave_after_ms"] = [member](auto& w, auto& n, auto& k, Target& t) {
        (t.*member).leave_after_ms = int(Integer(w, n, k, 100, 86400000));
    };
}

Rows<BusinessOptions> BusinessRows() {
    Rows<BusinessOptions> rows = {
        {"time_zone", [](auto& w, auto& n, auto& k, auto& o) { o.time_zone = TimeZone(w, n, k); }},
        {"epc_format",
         [](auto& w, auto& n, auto& k, auto& o) {
             const std::string format = Text(w, n, k);
             if (format != "pure" && format != "digital_link") {
                 Fail(w, n, k, "must be \"pure\" (pure identity URIs) or \"digital_link\"");
             }
             o.digital_link = format == "digital_link";
         }},
        {"digital_link_base",
         [](auto& w, auto& n, auto& k, auto& o) {
             std::string base = HttpUrl(w, n, k);
             // All trailing slashes go, so a base written with or without them gives the same
             // option: "gs1//" at the end becomes "gs1".
             while (!base.empty() && base.back() == '/')
                 base.pop_back();
             o.digital_link_base = base;
         }},
    };
    Smooth(rows, &BusinessOptions::smoothing);
    return rows;
}

Rows<ZoneConfig> ZoneRows() {
    Rows<ZoneConfig> rows = {
        {"name", [](auto& w, auto& n, auto& k, auto& z) { z.name = Text(w, n, k); }},
        {"antennas",
         [](auto& w, auto& n, auto& k, auto& z) {
             z.antennas = Antennas(w, n, k);
             // Kept apart from zone.origin, so that a check made once the readers are known can
             // name the line of the antennas.
             z.antennas_origin = OriginOf(w, n, k);
         }},
        {"read_point", [](auto& w, auto& n, auto& k, auto& z) { z.read_point = Uri(w, n, k); }},
        {"biz_location", [](auto& w, auto& n, auto& k, auto& z) { z.biz_location = Uri(w, n, k); }},
        {"biz_step",
         [](auto& w, auto& n, auto& k, auto& z) { Step(w, n, k, z.biz_step, z.biz_step_origin); }},
        {"disposition", [](auto& w, auto& n, auto& k,
                           auto& z) { Disposition(w, n, k, z.disposition, z.disposition_origin); }},
        {"time_zone", [](auto& w, auto& n, auto& k, auto& z) { z.time_zone = TimeZone(w, n, k); }},
    };
    Smooth(rows, &ZoneConfig::smoothing);
    return rows;
}

// The type of the value decides: a string names a zone, anything else must be a list of antennas.
// So outside = "dock:1" means a zone called "dock:1"; the antenna has to be written ["dock:1"].
void Side(const Where& w, const toml::node& n, const std::string& k, DoorSide& side) {
    side.origin = OriginOf(w, n, k);
    if (n.is_string()) {
        side.zone = Text(w, n, k);
        if (side.zone.empty()) Fail(w, n, k, "names no zone");
    } else {
        side.antennas = Antennas(w, n, k);
    }
}

// Built once at start-up, where the other sections build their rows at each call. A row sees its
// own key alone, so a rule that ties two fields together, such as window_ms to pass_ms, would
// belong after Apply.
const Rows<DoorConfig> kDoorRows = {
    {"name", [](auto& w, auto& n, auto& k, auto& d) { d.name = Text(w, n, k); }},
    {"outside", [](auto& w, auto& n, auto& k, auto& d) { Side(w, n, k, d.outside); }},
    {"inside", [](auto& w, auto& n, auto& k, auto& d) { Side(w, n, k, d.inside); }},
    {"inward_biz_step", [](auto& w, auto& n, auto& k,
                           auto& d) { Step(w, n, k, d.inward_step, d.inward_step_origin); }},
    {"outward_biz_step", [](auto& w, auto& n, auto& k,
                            auto& d) { Step(w, n, k, d.outward_step, d.outward_step_origin); }},
    {"inward_disposition",
     [](auto& w, auto& n, auto& k, auto& d) {
         Disposition(w, n, k, d.inward_disposition, d.inward_disposition_origin);
     }},
    {"outward_disposition",
     [](auto& w, auto& n, auto& k, auto& d) {
         Disposition(w, n, k, d.outward_disposition, d.outward_disposition_origin);
     }},
    {"read_point", [](auto& w, auto& n, auto& k, auto& d) { d.read_point = Uri(w, n, k); }},
    {"inside_location",
     [](auto& w, auto& n, auto& k, auto& d) { d.inside_location = Uri(w, n, k); }},
    {"outside_location",
     [](auto& w, auto& n, auto& k, auto& d) { d.outside_location = Uri(w, n, k); }},
    {"time_zone", [](auto& w, auto& n, auto& k, auto& d) { d.time_zone = TimeZone(w, n, k); }},
    {"pass_ms",
     [](auto& w, auto& n, auto& k, auto& d) { d.pass_ms = int(Integer(w, n, k, 100, 600000)); }},
    {"window_ms",
     [](auto& w, auto& n, auto& k, auto& d) { d.window_ms = int(Integer(w, n, k, 20, 10000)); }},
    {"margin",
     [](auto& w, auto& n, auto& k, auto& d) { d.margin = int(Integer(w, n, k, 0, 100)); }},
    {"confirm_ms",
     [](auto& w, auto& n, auto& k, auto& d) { d.confirm_ms = int(Integer(w, n, k, 0, 10000)); }},
};

template <class Target>
void DeliveryRows(Rows<Target>& rows) {
    rows["ca_file"] = [](auto& w, auto& n, auto& k, Target& t) {
        t.delivery.ca_file = Text(w, n, k);
    };
    rows["batch_events"] = [](auto& w, auto& n, auto& k, Target& t) {
        t.delivery.batch_events = std::size_t(Integer(w, n, k, 1, 10000));
    };
    rows["batch_ms"] = [](auto& w, auto& n, auto& k, Target& t) {
        // With 0, Delivery sends what is there without waiting for a fuller batch.
        t.delivery.batch_ms = int(Integer(w, n, k, 0, 60000));
    };
    rows["queue_events"] = [](auto& w, auto& n, auto& k, Target& t) {
        t.delivery.queue_events = std::size_t(Integer(w, n, k, 1, 100000000));
    };
    rows["queue_bytes"] = [](auto& w, auto& n, auto& k, Target& t) {
        // From 4 KiB to 1 TiB. The LL matters: shifting a 32-bit int by 40 is undefined.
        t.delivery.queue_bytes = std::size_t(Integer(w, n, k, 4096, 1LL << 40));
    };
    rows["spool"] = [](auto& w, auto& n, auto& k, Target& t) {
        t.delivery.spool_dir = Text(w, n, k);
    };
    rows["spool_bytes"] = [](auto& w, auto& n, auto& k, Target& t) {
        t.delivery.spool_bytes = std::uint64_t(Integer(w, n, k, 1LL << 20, 1LL << 50));
    };
    rows["retry_max_ms"] = [](auto& w, auto& n, auto& k, Target& t) {
        // The limit of one hour also keeps Delivery's doubling of the pause well inside an int.
        t.delivery.retry_max_ms = int(Integer(w, n, k, 100, 3600000));
    };
    rows["events"] = [](auto& w, auto& n, auto& k, Target& t) {
        t.events = EventTypes(w, n, k, kEventTypes);
    };
}

Rows<EpcisOptions> EpcisRows() {
    Rows<EpcisOptions> rows = {
        {"url",
         [](auto& w, auto& n, auto& k, auto& e) {
             e.delivery.url = HttpUrl(w, n, k);
             e.origin = OriginOf(w, n, k);
         }},
        {"token_file", [](auto& w, auto& n, auto& k, auto& e) { e.token_file = Text(w, n, k); }},
    };
    DeliveryRows(rows);
    return rows;
}

Rows<WebhookOptions> WebhookRows() {
    Rows<WebhookOptions> rows = {
        {"url",
         [](auto& w, auto& n, auto& k, auto& h) {
             h.delivery.url = HttpUrl(w, n, k);
             h.origin = OriginOf(w, n, k);
         }},
        {"secret_file", [](auto& w, auto& n, auto& k, auto& h) { h.secret_file = Text(w, n, k); }},
        {"header",
         [](auto& w, auto& n, auto& k, auto& h) {
             h.header = Text(w, n, k);
             static const std::regex kToken("[A-Za-z0-9-]{1,64}");
             // An empty name fails too, so leaving the key out is the only way to keep the
             // default.
             if (!std::regex_match(h.header, kToken)) {
                 Fail(w, n, k, "a header name is 1-64 letters, digits and '-'");
             }
         }},
    };
    DeliveryRows(rows);
    return rows;
}

// The reference points into the parsed document and is valid only as long as node is.
const toml::table& Table(const Where& w, const toml::node& node, const std::string& key) {
    const toml::table* table = node.as_table();
    if (table == nullptr) Fail(w, node, key, "must be a table");
    return *table;
}

// Calls read once for each item, with a Where that counts from 0: the second [[zones]] is
// "zones[1]". The empty key given to Table makes its message name just that place. The item is
// passed on as well, for the line where the table starts. An empty array calls nothing.
template <class Item, class Read>
void EachTable(const Where& w, const toml::node& node, const std::string& key, Read&& read) {
    const toml::array* list = node.as_array();
    if (list == nullptr) Fail(w, node, key, "must be an array of tables ([[" + key + "]])");
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::node& item = *list->get(i);
        const Where place{w.file, key + "[" + std::to_string(i) + "]"};
        read(place, Table(place, item, ""), item);
    }
}

}  // namespace

// [business] and [epcis] are written over what options holds, key by key, while the arrays of
// tables replace their whole list. On a throw, options keeps what was stored up to then, so the
// caller should discard it. An unknown key changes nothing.
bool ReadConfigKey(const std::string& file, const std::string& key, const toml::node& node,
                   Options& options) {
    const Where top{file, ""};
    if (key == "business") {
        Apply(Where{file, key}, Table(top, node, key), BusinessRows(), options.places);
    } else if (key == "zones") {
        options.places.zones.clear();
        EachTable<ZoneConfig>(top, node, key,
                              [&](const Where& w, const toml::table& t, const toml::node& item) {
                                  // Starts from the defaults of ZoneConfig and takes nothing from
                                  // [business], so the two sections can be read in either order.
                                  ZoneConfig zone;
                                  zone.origin = OriginOf(w, item, "");
                                  zone.antennas_origin = zone.origin;
                                  Apply(w, t, ZoneRows(), zone);
                                  // Tested after Apply, when the given keys have been stored; name
                                  // = "" counts as missing.
                                  if (zone.name.empty()) Fail(w, item, "name", "is required");
                                  if (zone.antennas.empty())
                                      Fail(w, item, "antennas", "is required");
                                  options.places.zones.push_back(std::move(zone));
                              });
    } else if (key == "doors") {
        options.places.doors.clear();
        EachTable<DoorConfig>(
            top, node, key, [&](const Where& w, const toml::table& t, const toml::node& item) {
                DoorConfig door;
                door.origin = OriginOf(w, item, "");
                // A step that is left out still has a line to point at, that of its door. The rows
                // replace these places when the key is given, so this must come before Apply.
                door.inward_step_origin = door.outward_step_origin = door.origin;
                Apply(w, t, kDoorRows, door);
                if (door.name.empty()) Fail(w, item, "name", "is required");
                for (auto [side, word] :
                     {std::pair{&door.outside, "outside"}, std::pair{&door.inside, "inside"}}) {
                    if (!side->Given()) {
                        Fail(w, item, word,
                             "is required: a door needs two sides, outside and inside (antennas "
                             "[\"reader:1\"] or the name of a zone)");
                    }
                }
                options.places.doors.push_back(std::move(door));
            });
    } else if (key == "epcis") {
        const Where where{file, key};
        Apply(where, Table(top, node, key), EpcisRows(), options.epcis);
        // Looks at options and not at the table, so a url stored there earlier satisfies it too.
        if (options.epcis.delivery.url.empty()) Fail(where, node, "url", "is required");
    } else if (key == "webhooks") {
        options.webhooks.clear();
        EachTable<WebhookOptions>(
            top, node, key, [&](const Where& w, const toml::table& t, const toml::node& item) {
                WebhookOptions hook;
                Apply(w, t, WebhookRows(), hook);
                if (hook.delivery.url.empty()) Fail(w, item, "url", "is required");
                if (hook.secret_file.empty()) {
                    Fail(w, item, "secret_file", "is required: the webhooks are signed");
                }
                options.webhooks.push_back(std::move(hook));
            });
    } else {
        return false;
    }
    return true;
}

}  // namespace velmora::gateway::business
