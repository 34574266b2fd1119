// The configuration file: TOML, for example
//
//   listen = "127.0.0.1:8080"
//   token_file = "/etc/velmora/token"
//   [events]
//   ring = 10000
//   [history]
//   database = "/var/lib/velmora/history.sqlite"   # or "postgresql://velmora@db/site"
//   [[readers]]
//   name = "door"
//   uri = "serial:/dev/ttyUSB0?baud=57600"
//   [readers.inventory]
//   session = 1
//   antennas = [1, 2]
//   [[readers]]
//   name = "dock"
//   uri = "tcp://192.168.1.190:6000"
//   llrp = "127.0.0.1:5084"      # served by `velmora llrp --config`, not by the gateway
//
// Every key is one row of a table below; unknown keys are errors, so a typo never passes
// unnoticed.
#include <toml++/toml.h>
#include <functional>
#include <map>
#include <type_traits>

#include "gateway/business/config_section.h"
#include "gateway/listen_address.h"
#include "gateway/reader_port.h"
#include "gateway/serve_options.h"

namespace velmora::gateway {
namespace {

// Carries the position down through nested tables for use in error messages. file is a reference,
// so a Place must not outlive the path string given to ReadConfigFile.
struct Place {
    const std::string& file;
    std::string table;  // "", "events", "readers[2]", "readers[2].inventory"
};

// The node supplies only the line; the name comes from the table and key, as in "serve.toml:12:
// events.ring: must be an integer". Since this never returns, callers go on to use the checked
// value without an else.
[[noreturn]] void Fail(const Place& place, const toml::node& node, const std::string& key,
                       const std::string& message) {
    const std::string full = place.table.empty() ? key : place.table + "." + key;
    throw ConfigError(place.file + ":" + std::to_string(node.source().begin.line) + ": " + full +
                      ": " + message);
}

// Both bounds are inclusive. Callers cast the result to int or std::size_t, so the range they pass
// has to fit that type.
long long Integer(const Place& place, const toml::node& node, const std::string& key, long long min,
                  long long max) {
    const auto value = node.value<long long>();
    // value() alone would also convert a lossless float such as 5.0; is_integer refuses it.
    if (!node.is_integer() || !value) Fail(place, node, key, "must be an integer");
    if (*value < min || *value > max) {
        Fail(place, node, key,
             "must be from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return *value;
}

// Checks the type only, so an empty string passes; rows that need more test the result themselves.
std::string Text(const Place& place, const toml::node& node, const std::string& key) {
    if (!node.is_string()) Fail(place, node, key, "must be a string");
    return *node.value<std::string>();
}

// "HOST:PORT", "[IPV6]:PORT" or ":PORT" (loopback), checked here so that the line is named.
std::string ListenText(const Place& place, const toml::node& node, const std::string& key) {
    std::string text = Text(place, node, key);
    try {
        // Called only for its exception; the parsed address is dropped and the text is returned as
        // written.
        ParseListen(text);
    } catch (const std::invalid_argument& error) {
        Fail(place, node, key, error.what());
    }
    return text;
}

bool Flag(const Place& place, const toml::node& node, const std::string& key) {
    if (!node.is_boolean()) Fail(place, node, key, "must be true or false");
    return *node.value<bool>();
}

// Antenna n sets bit n-1, so [1, 4] gives 1 + 8 = 9. A repeated number changes nothing, and an
// empty list gives 0.
int AntennaMask(const Place& place, const toml::node& node, const std::string& key) {
    const toml::array* list = node.as_array();
    if (list == nullptr) Fail(place, node, key, "must be a list of antenna numbers 1-8");
    int mask = 0;
    for (const toml::node& item : *list) {
        // Passing the item and not the list makes an error name the element's own line when the
        // list spans several.
        mask |= 1 << (Integer(place, item, key, 1, 8) - 1);
    }
    return mask;
}

// Maps a key to the function that checks its value and stores it. In the rows below p, n and k are
// the place, the node and the key, and the last parameter is the struct being filled; the generic
// lambdas take their types from this signature.
template <class Target>
using Rows =
    std::map<std::string,
             std::function<void(const Place&, const toml::node&, const std::string&, Target&)>>;

// Walks the keys present in the file, not the rows, so a key left out keeps the value already in
// target. A required key therefore has to be checked by the caller afterwards, as the readers row
// does for uri. The first error ends the reading.
template <class Target>
void Apply(const Place& place, const toml::table& table, const Rows<Target>& rows, Target& target) {
    for (const auto& [key, node] : table) {
        const std::string name(key.str());
        const auto row = rows.find(name);
        // Only ServeOptions has a business member, so for other targets this block must not be
        // compiled at all, which a plain if would not achieve.
        if constexpr (std::is_same_v<Target, ServeOptions>) {
            // The business events' sections (gateway/business/config_section.h).
            if (row == rows.end() && place.table.empty()) {
                try {
                    // True means the key was taken. On false the code falls through to the unknown
                    // key error below.
                    if (business::ReadConfigKey(place.file, name, node, target.business)) continue;
                } catch (const business::PlaceError& error) {
                    // Rethrown under the type the other checks here use, with its text unchanged,
                    // so a caller needs to catch only ConfigError.
                    throw ConfigError(error.what());
                }
            }
        }
        if (row == rows.end()) Fail(place, node, name, "unknown key");
        // Reached only with a row found, because Fail throws.
        row->second(place, node, name, target);
    }
}

// A table that another one uses is declared above it: this one serves kReaderRows, which in turn
// serves kTopRows.
const Rows<InventorySettings> kInventoryRows = {
    {"q", [](auto& p, auto& n, auto& k, auto& s) { s.q = int(Integer(p, n, k, 0, 15)); }},
    {"session",
     [](auto& p, auto& n, auto& k, auto& s) { s.session = int(Integer(p, n, k, 0, 3)); }},
    {"target",
     [](auto& p, auto& n, auto& k, auto& s) {
         const std::string target = Text(p, n, k);
         // Case counts, so "a" is refused. Without this test the next line would turn any other
         // text into 1, the value for B.
         if (target != "A" && target != "B") Fail(p, n, k, "must be \"A\" or \"B\"");
         s.target = target == "A" ? 0 : 1;
     }},
    {"antennas", [](auto& p, auto& n, auto& k, auto& s) { s.antenna_mask = AntennaMask(p, n, k); }},
    {"scan_time_ms",
     [](auto& p, auto& n, auto& k, auto& s) {
         // The upper bound is asked for when the value is read, so there is no second copy of the
         // limit to keep in step here.
         s.scan_time_ms = int(Integer(p, n, k, 0, Limits().scan_time_max_ms));
     }},
    {"interval_ms",
     [](auto& p, auto& n, auto& k, auto& s) { s.interval_ms = int(Integer(p, n, k, 0, 600000)); }},
    {"gone_after_ms", [](auto& p, auto& n, auto& k,
                         auto& s) { s.gone_after_ms = int(Integer(p, n, k, 100, 3600000)); }},
    {"fast", [](auto& p, auto& n, auto& k, auto& s) { s.fast = Flag(p, n, k); }},
};

const Rows<ReaderConfig> kReaderRows = {
    {"name",
     [](auto& p, auto& n, auto& k, auto& r) {
         r.name = Text(p, n, k);
         // The name is stored before it is checked, which does no harm because a failure throws
         // and the reader being built is discarded.
         if (!ValidReaderName(r.name)) {
             Fail(p, n, k, "'" + r.name + "': use 1-64 letters, digits, '_', '.' or '-'");
         }
     }},
    {"uri",
     [](auto& p, auto& n, auto& k, auto& r) {
         r.uri = Text(p, n, k);
         // Reports by return value and not by exception: an empty text means the URI was accepted.
         const std::string problem = ReaderUriProblem(r.uri);
         if (!problem.empty()) Fail(p, n, k, problem);
     }},
    {"start", [](auto& p, auto& n, auto& k, auto& r) { r.inventory_on_start = Flag(p, n, k); }},
    {"llrp", [](auto& p, auto& n, auto& k, auto& r) { r.llrp = ListenText(p, n, k); }},
    {"inventory",
     [](auto& p, auto& n, auto& k, auto& r) {
         const toml::table* table = n.as_table();
         if (table == nullptr) Fail(p, n, k, "must be a table");
         // Extends the path of the enclosing reader, so a bad q in the first one is reported as
         // "readers[0].inventory.q". Keys not given keep the defaults of r.inventory.
         Apply(Place{p.file, p.table + "." + k}, *table, kInventoryRows, r.inventory);
     }},
};

// Fills the whole ServeOptions because its keys belong to two parts of it: ring to the gateway and
// max_clients to the HTTP server.
const Rows<ServeOptions> kEventRows = {
    {"ring", [](auto& p, auto& n, auto& k,
                auto& o) { o.gateway.event_ring = std::size_t(Integer(p, n, k, 100, 10000000)); }},
    {"max_clients",
     [](auto& p, auto& n, auto& k, auto& o) {
         o.http.max_event_clients = std::size_t(Integer(p, n, k, 1, 1000));
     }},
};

const Rows<ServeOptions> kHttpRows = {
    {"max_body_bytes",
     [](auto& p, auto& n, auto& k, auto& o) {
         // From 1 KiB to 16 MiB, that is 1024 to 16777216 bytes.
         o.http.limits.max_body_bytes = std::size_t(Integer(p, n, k, 1024, 16 * 1024 * 1024));
     }},
    {"allowed_origins",
     [](auto& p, auto& n, auto& k, auto& o) {
         const toml::array* list = n.as_array();
         if (list == nullptr) Fail(p, n, k, "must be a list of origins");
         // The list replaces whatever was set before and does not add to it; an empty list leaves
         // no origins.
         o.http.allowed_origins.clear();
         for (const toml::node& item : *list) {
             std::string origin = Text(p, item, k);
             // The search also catches a star inside a longer text, such as one standing for part
             // of a host name.
             if (origin == "*" || origin.find('*') != std::string::npos) {
                 Fail(p, item, k, "must name origins exactly (no wildcard)");
             }
             o.http.allowed_origins.push_back(std::move(origin));
         }
     }},
    {"log_requests",
     [](auto& p, auto& n, auto& k, auto& o) { o.http.log_requests = Flag(p, n, k); }},
    {"max_connections",
     [](auto& p, auto& n, auto& k, auto& o) {
         o.http.limits.max_connections = std::size_t(Integer(p, n, k, 16, 1000000));
     }},
    {"max_connections_per_client",
     [](auto& p, auto& n, auto& k, auto& o) {
         o.http.limits.max_connections_per_client = std::size_t(Integer(p, n, k, 1, 1000000));
     }},
    {"max_idle_connections",
     [](auto& p, auto& n, auto& k, auto& o) {
         o.http.limits.max_idle_connections = std::size_t(Integer(p, n, k, 1, 1000000));
     }},
    {"request_timeout_ms",
     [](auto& p, auto& n, auto& k, auto& o) {
         // The key's unit is milliseconds, here half a second to ten minutes; the chrono type
         // carries the unit from this point on.
         o.http.limits.request_deadline = std::chrono::milliseconds(Integer(p, n, k, 500, 600000));
     }},
    {"idle_timeout_ms",
     [](auto& p, auto& n, auto& k, auto& o) {
         o.http.limits.idle_timeout = std::chrono::milliseconds(Integer(p, n, k, 1000, 3600000));
     }},
};

// Checks only that the elements are strings, not what they say, so a misspelt event name gets past
// this function. An empty list gives an empty vector, which replaces the earlier value when
// assigned.
std::vector<std::string> TextList(const Place& place, const toml::node& node,
                                  const std::string& key) {
    const toml::array* list = node.as_array();
    if (list == nullptr) Fail(place, node, key, "must be a list of strings");
    std::vector<std::string> out;
    for (const toml::node& item : *list)
        out.push_back(Text(place, item, key));
    return out;
}

// The rows of an output's queue and spool, the same for MQTT and NATS.
template <class Output>
Rows<Output> WithQueueRows(Rows<Output> rows) {
    // insert leaves existing keys alone, so a row an output defines itself wins over the shared
    // one. The output type must have queue_events, queue_bytes, spool_dir and spool_bytes.
    rows.insert({
        {"queue_events",
         [](auto& p, auto& n, auto& k, auto& o) {
             o.queue_events = std::size_t(Integer(p, n, k, 1, 100000000));
         }},
        {"queue_bytes",
         [](auto& p, auto& n, auto& k, auto& o) {
             // From 4 KiB to 1 TiB. The shift needs the LL, because 1 << 40 does not fit an int.
             o.queue_bytes = std::size_t(Integer(p, n, k, 4096, 1LL << 40));
         }},
        {"spool", [](auto& p, auto& n, auto& k, auto& o) { o.spool_dir = Text(p, n, k); }},
        {"spool_bytes",
         [](auto& p, auto& n, auto& k, auto& o) {
             // From 1 MiB to 1 PiB, kept in 64 bits whatever the size of std::size_t.
             o.spool_bytes = std::uint64_t(Integer(p, n, k, 1LL << 20, 1LL << 50));
         }},
    });
    return rows;
}

// The type argument is spelled out because it cannot be deduced from a braced list. The result is
// the rows below plus the four for the queue and spool.
const Rows<mqtt::PublisherOptions> kMqttRows = WithQueueRows<mqtt::PublisherOptions>({
    {"url",
     [](auto& p, auto& n, auto& k, auto& o) {
         o.url = Text(p, n, k);
         try {
             // Parsed only to find mistakes while the line is known; the option keeps the text.
             mqtt::ParseBrokerUrl(o.url, "");
         } catch (const mqtt::OptionError& error) {
             std::string reason = error.what();
             // Fail puts its own ": " before the message, so spaces at the start of the reason are
             // removed to avoid a gap.
             reason.erase(0, reason.find_first_not_of(' '));
             Fail(p, n, k, reason);
         }
     }},
    {"ca_file", [](auto& p, auto& n, auto& k, auto& o) { o.ca_file = Text(p, n, k); }},
    {"user", [](auto& p, auto& n, auto& k, auto& o) { o.username = Text(p, n, k); }},
    {"password_file", [](auto& p, auto& n, auto& k, auto& o) { o.password_file = Text(p, n, k); }},
    {"client_id", [](auto& p, auto& n, auto& k, auto& o) { o.client_id = Text(p, n, k); }},
    {"gateway_id", [](auto& p, auto& n, auto& k, auto& o) { o.gateway_id = Text(p, n, k); }},
    {"prefix", [](auto& p, auto& n, auto& k, auto& o) { o.prefix = Text(p, n, k); }},
    {"commands", [](auto& p, auto& n, auto& k, auto& o) { o.commands = Flag(p, n, k); }},
    {"events", [](auto& p, auto& n, auto& k, auto& o) { o.events = TextList(p, n, k); }},
    {"include", [](auto& p, auto& n, auto& k, auto& o) { o.include = TextList(p, n, k); }},
    {"exclude", [](auto& p, auto& n, auto& k, auto& o) { o.exclude = TextList(p, n, k); }},
    {"summary_ms",
     [](auto& p, auto& n, auto& k, auto& o) { o.summary_ms = int(Integer(p, n, k, 0, 3600000)); }},
    {"batch", [](auto& p, auto& n, auto& k, auto& o) { o.batch = Flag(p, n, k); }},
    {"batch_events", [](auto& p, auto& n, auto& k,
                        auto& o) { o.batch_events = std::size_t(Integer(p, n, k, 1, 100000)); }},
});

const Rows<nats::NatsOptions> kNatsRows = WithQueueRows<nats::NatsOptions>({
    {"servers",
     [](auto& p, auto& n, auto& k, auto& o) {
         // Accepts a list or a single string and stores both as one string: ["a:4222", "b:4222"]
         // becomes "a:4222,b:4222".
         if (const toml::array* list = n.as_array()) {
             // Needed because the loop appends; otherwise an earlier value would stay at the front
             // of the list.
             o.servers.clear();
             for (const toml::node& item : *list)
                 o.servers += (o.servers.empty() ? "" : ",") + Text(p, item, k);
         } else {
             o.servers = Text(p, n, k);
         }
     }},
    {"ca_file", [](auto& p, auto& n, auto& k, auto& o) { o.ca_file = Text(p, n, k); }},
    {"creds_file", [](auto& p, auto& n, auto& k, auto& o) { o.creds_file = Text(p, n, k); }},
    {"nkey_seed_file",
     [](auto& p, auto& n, auto& k, auto& o) { o.nkey_seed_file = Text(p, n, k); }},
    {"user", [](auto& p, auto& n, auto& k, auto& o) { o.username = Text(p, n, k); }},
    {"password_file", [](auto& p, auto& n, auto& k, auto& o) { o.password_file = Text(p, n, k); }},
    {"token_file", [](auto& p, auto& n, auto& k, auto& o) { o.token_file = Text(p, n, k); }},
    {"gateway_id", [](auto& p, auto& n, auto& k, auto& o) { o.gateway_id = Text(p, n, k); }},
    {"prefix", [](auto& p, auto& n, auto& k, auto& o) { o.prefix = Text(p, n, k); }},
    {"stream", [](auto& p, auto& n, auto& k, auto& o) { o.stream = Text(p, n, k); }},
    {"subjects",
     [](auto& p, auto& n, auto& k, auto& o) {
         const toml::array* list = n.as_array();
         if (list == nullptr) Fail(p, n, k, "must be a list of subjects");
         // As with the origins, the file's list replaces the earlier subjects.
         o.stream_subjects.clear();
         for (const toml::node& item : *list)
             o.stream_subjects.push_back(Text(p, item, k));
     }},
    {"replicas",
     [](auto& p, auto& n, auto& k, auto& o) { o.replicas = int(Integer(p, n, k, 1, 5)); }},
    {"max_bytes",
     [](auto& p, auto& n, auto& k, auto& o) { o.max_bytes = Integer(p, n, k, -1, 1LL << 60); }},
    {"max_msgs",
     [](auto& p, auto& n, auto& k, auto& o) { o.max_msgs = Integer(p, n, k, -1, 1LL << 60); }},
    {"max_age_s",
     [](auto& p, auto& n, auto& k, auto& o) { o.max_age_s = Integer(p, n, k, 0, 1LL << 32); }},
    {"duplicate_window_s",
     [](auto& p, auto& n, auto& k, auto& o) {
         // At most a week, 604800 seconds, which fits the int it is cast to.
         o.duplicate_window_s = int(Integer(p, n, k, 1, 7 * 24 * 3600));
     }},
    {"storage",
     [](auto& p, auto& n, auto& k, auto& o) {
         const std::string storage = Text(p, n, k);
         // Tested before the comparison below, which would otherwise take a misspelt "file" to
         // mean memory.
         if (storage != "file" && storage != "memory") Fail(p, n, k, "must be file or memory");
         o.file_storage = storage == "file";
     }},
    {"batch", [](auto& p, auto& n, auto& k, auto& o) { o.batch = Flag(p, n, k); }},
    {"batch_events", [](auto& p, auto& n, auto& k,
                        auto& o) { o.batch_events = std::size_t(Integer(p, n, k, 1, 100000)); }},
    {"window", [](auto& p, auto& n, auto& k,
                  auto& o) { o.window = std::size_t(Integer(p, n, k, 1, 1000000)); }},
    {"ack_timeout_ms", [](auto& p, auto& n, auto& k,
                          auto& o) { o.ack_timeout_ms = int(Integer(p, n, k, 100, 600000)); }},
});

// Turns whole days into milliseconds: 30 gives 2592000000, already too large for 32 bits, hence
// the LL factor and the 64-bit target. The largest value, 36500, gives 3153600000000, and 0 stays
// 0.
void Days(const Place& p, const toml::node& n, const std::string& k, std::int64_t& ms) {
    ms = Integer(p, n, k, 0, 36500) * 86400000LL;
}

// Does not use WithQueueRows: history has no spool rows here, and its queue_events and
// batch_events keys fill fields with other names, queue_items and batch_items.
const Rows<history::HistoryOptions> kHistoryRows = {
    {"enabled", [](auto& p, auto& n, auto& k, auto& o) { o.enabled = Flag(p, n, k); }},
    {"database",
     [](auto& p, auto& n, auto& k, auto& o) {
         o.database = Text(p, n, k);
         try {
             // Run for its exception only, so that a bad database address is reported with its
             // line; the text itself is what is kept.
             history::ParseTarget(o.database);
         } catch (const history::TargetError& error) {
             Fail(p, n, k, error.what());
         }
     }},
    {"password_file", [](auto& p, auto& n, auto& k, auto& o) { o.password_file = Text(p, n, k); }},
    {"gateway_id", [](auto& p, auto& n, auto& k, auto& o) { o.gateway_id = Text(p, n, k); }},
    {"raw", [](auto& p, auto& n, auto& k, auto& o) { o.raw = Flag(p, n, k); }},
    {"queue_events", [](auto& p, auto& n, auto& k,
                        auto& o) { o.queue_items = std::size_t(Integer(p, n, k, 1, 100000000)); }},
    {"batch_events", [](auto& p, auto& n, auto& k,
                        auto& o) { o.batch_items = std::size_t(Integer(p, n, k, 1, 1000000)); }},
    {"flush_ms",
     [](auto& p, auto& n, auto& k, auto& o) { o.flush_ms = int(Integer(p, n, k, 1, 60000)); }},
    {"retention_interval_s",
     [](auto& p, auto& n, auto& k, auto& o) {
         o.retention_every_s = int(Integer(p, n, k, 1, 86400));
     }},
    {"visits_days",
     [](auto& p, auto& n, auto& k, auto& o) { Days(p, n, k, o.retention.visits.max_age_ms); }},
    {"reads_days",
     [](auto& p, auto& n, auto& k, auto& o) { Days(p, n, k, o.retention.reads.max_age_ms); }},
    {"reader_events_days",
     [](auto& p, auto& n, auto& k, auto& o) { Days(p, n, k, o.retention.events.max_age_ms); }},
    {"business_events_days",
     [](auto& p, auto& n, auto& k, auto& o) { Days(p, n, k, o.retention.business.max_age_ms); }},
    {"visits_max_rows",
     [](auto& p, auto& n, auto& k, auto& o) {
         o.retention.visits.max_rows = Integer(p, n, k, 0, 1LL << 40);
     }},
    {"reads_max_rows",
     [](auto& p, auto& n, auto& k, auto& o) {
         o.retention.reads.max_rows = Integer(p, n, k, 0, 1LL << 40);
     }},
    {"reader_events_max_rows",
     [](auto& p, auto& n, auto& k, auto& o) {
         // The key and the field differ in name: the reader_events keys set retention.events,
         // while the business_events keys set retention.business.
         o.retention.events.max_rows = Integer(p, n, k, 0, 1LL << 40);
     }},
    {"business_events_max_rows",
     [](auto& p, auto& n, auto& k, auto& o) {
         o.retention.business.max_rows = Integer(p, n, k, 0, 1LL << 40);
     }},
    {"sqlite_max_mb",
     [](auto& p, auto& n, auto& k, auto& o) {
         // Megabytes of 1024 * 1024 bytes: 512 gives 536870912. The upper bound, 2^24 MB, comes to
         // 2^44 bytes, far below the 64-bit limit.
         o.sqlite_max_bytes = Integer(p, n, k, 0, 1LL << 24) * 1024 * 1024;
     }},
};

// The root of the file. Its section rows call Apply again with the rows of that section, and pass
// either the whole options or just the part the section fills. A name not listed here is still
// offered to the business sections before it counts as unknown.
const Rows<ServeOptions> kTopRows = {
    {"listen", [](auto& p, auto& n, auto& k, auto& o) { o.listen = Text(p, n, k); }},
    {"token_file", [](auto& p, auto& n, auto& k, auto& o) { o.token_file = Text(p, n, k); }},
    {"max_tags", [](auto& p, auto& n, auto& k,
                    auto& o) { o.gateway.max_tags = std::size_t(Integer(p, n, k, 10, 10000000)); }},
    {"identities",
     [](auto& p, auto& n, auto& k, auto& o) { o.gateway.identities = Flag(p, n, k); }},
    {"events",
     [](auto& p, auto& n, auto& k, auto& o) {
         const toml::table* table = n.as_table();
         // as_table gives null for something like events = 5, so this has to come before the
         // dereference.
         if (table == nullptr) Fail(p, n, k, "must be a table");
         // The table name is just the key, because the enclosing one is the root, whose name is
         // empty.
         Apply(Place{p.file, k}, *table, kEventRows, o);
     }},
    {"http",
     [](auto& p, auto& n, auto& k, auto& o) {
         const toml::table* table = n.as_table();
         if (table == nullptr) Fail(p, n, k, "must be a table");
         Apply(Place{p.file, k}, *table, kHttpRows, o);
     }},
    {"mqtt",
     [](auto& p, auto& n, auto& k, auto& o) {
         const toml::table* table = n.as_table();
         if (table == nullptr) Fail(p, n, k, "must be a table");
         // From here on the target is o.mqtt alone, so the rows of this section cannot touch other
         // options; history and nats are handled the same way.
         Apply(Place{p.file, k}, *table, kMqttRows, o.mqtt);
     }},
    {"history",
     [](auto& p, auto& n, auto& k, auto& o) {
         const toml::table* table = n.as_table();
         if (table == nullptr) Fail(p, n, k, "must be a table");
         Apply(Place{p.file, k}, *table, kHistoryRows, o.history);
     }},
    {"nats",
     [](auto& p, auto& n, auto& k, auto& o) {
         const toml::table* table = n.as_table();
         if (table == nullptr) Fail(p, n, k, "must be a table");
         Apply(Place{p.file, k}, *table, kNatsRows, o.nats);
     }},
    {"readers",
     [](auto& p, auto& n, auto& k, auto& o) {
         const toml::array* list = n.as_array();
         if (list == nullptr) Fail(p, n, k, "must be an array of tables ([[readers]])");
         // The readers in the file replace those set before. Each one then starts from a fresh
         // ReaderConfig, so nothing carries over from one reader to the next.
         o.gateway.readers.clear();
         std::map<std::string, std::string> named;  // name -> where it was given
         for (std::size_t i = 0; i < list->size(); ++i) {
             const toml::node& item = *list->get(i);
             // Counts from 0, while default names count from 1: the first reader is "readers[0]"
             // in messages and "reader1" if it has no name.
             const Place place{p.file, k + "[" + std::to_string(i) + "]"};
             const toml::table* table = item.as_table();
             if (table == nullptr) Fail(place, item, "", "must be a table");
             ReaderConfig reader;
             Apply(place, *table, kReaderRows, reader);
             // Apply does not notice missing keys, so this is where a reader without a uri is
             // refused.
             if (reader.uri.empty()) Fail(place, item, "uri", "is required");
             // Filled in before the duplicate check, so that a nameless second reader also
             // collides with another one explicitly called "reader2".
             if (reader.name.empty()) reader.name = "reader" + std::to_string(i + 1);
             const toml::node* name = table->get("name");
             // Uses the line of the name if there is one, and otherwise that of the reader's
             // table, since a default name has no line of its own.
             const std::string where =
                 place.table + " (line " +
                 std::to_string((name != nullptr ? *name : item).source().begin.line) + ")";
             if (const auto other = named.find(reader.name); other != named.end()) {
                 Fail(place, name != nullptr ? *name : item, "name",
                      "two readers are named '" + reader.name + "' (the other is " + other->second +
                          ")");
             }
             // Must come before the move below, which takes the name out of reader.
             named.emplace(reader.name, where);
             o.gateway.readers.push_back(std::move(reader));
         }
     }},
};

}  // namespace

// Changes only what the file mentions, so options should hold the defaults on entry. If this
// throws, keys applied before the error remain set, so the caller must not go on with these
// options.
void ReadConfigFile(const std::string& path, ServeOptions& options) {
    toml::table root;
    try {
        root = toml::parse_file(path);
    } catch (const toml::parse_error& error) {
        const auto& where = error.source().begin;
        const std::string what(error.description());
        if (where.line == 0) throw ConfigError(path + ": " + what);
        throw ConfigError(path + ":" + std::to_string(where.line) + ":" +
                          std::to_string(where.column) + ": " + what);
    }
    // The empty table name marks the root: Fail then prints keys without a leading dot, and Apply
    // tries the business sections.
    Apply(Place{path, ""}, root, kTopRows, options);
}

}  // namespace velmora::gateway
