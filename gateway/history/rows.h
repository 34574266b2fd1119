// What the history keeps, one struct per table, and the questions asked of it. Times are ms
// since 1970 UTC; EPCs upper-case hex; every row carries the id of the gateway that wrote it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::gateway::history {

// A tag at one reader and antenna, from its first read to the gone.
struct Visit {
    std::string gateway;
    std::int64_t id = 0;  // per gateway: 1, 2, 3, ...
    std::string reader;
    int antenna = 0;
    std::string epc;
    std::int64_t first_seen_ms = 0;
    std::int64_t last_seen_ms = 0;
    std::int64_t reads = 0;
    int peak_rssi = 0;
    std::int64_t rssi_sum = 0;            // mean RSSI = rssi_sum / reads, kept exactly
    std::optional<std::int64_t> gone_ms;  // empty while the tag is present
    // Why the visit ended: "gone" (not seen for the reader's gone time), "stopped" (the
    // inventory or the gateway stopped), "restart" (the gateway ended without saying; the
    // visit is closed at its last read when the gateway starts again). Empty while present.
    std::string ended;
    // The tag's pure identity URI (urn:epc:id:sgtin:0614141.812345.6789), "" for an EPC of no
    // GS1 scheme: PureIdentityOf(epc), kept beside it so that a prefix of it is searched.
    std::string pure_uri = {};

    double MeanRssi() const {
        return reads > 0 ? static_cast<double>(rssi_sum) / static_cast<double>(reads) : 0.0;
    }
};

// One read, kept when raw reads are on.
struct Read {
    std::string gateway;
    std::int64_t id = 0;     // per gateway
    std::int64_t visit = 0;  // the visit it belongs to
    std::string reader;
    int antenna = 0;
    std::string epc;
    std::int64_t time_ms = 0;
    int rssi = 0;
};

// A reader's state change (connected, lost, reconnecting, offline, inventory on or off), or
// a change of its settings through the gateway.
struct ReaderEvent {
    std::string gateway;
    std::int64_t id = 0;  // per gateway
    std::string reader;
    std::int64_t time_ms = 0;
    std::string state;  // the reader's state then
    bool inventory = false;
    std::string error;  // the error kind, "" for none
    std::string message;
    std::string type = "state";  // "state" or "settings", as the gateway's event
    // "settings": what changed, a JSON object {"power_dbm": {"from": 20, "to": 26}, ...} of at
    // most kMaxChangesBytes; "" for a state change.
    std::string changes = {};
};

constexpr std::size_t kMaxChangesBytes = 2048;
// A business event (docs/business-events.md): a tag entered a zone, left it, moved from one
// zone to another, passed a door or came to one and went back. Texts a type has no use for
// are "".
struct BusinessEvent {
    std::string gateway;
    std::int64_t id = 0;   // per gateway
    std::string event_id;  // the event's own id (urn:uuid:...), the same in every output: a
                           // consumer drops a repeat by it
    std::string type;      // zone_entered, zone_left, zone_moved, door_passed, door_returned
    std::string reader;    // the reader whose read decided it
    int antenna = 0;
    std::int64_t time_ms = 0;  // of that read
    std::string epc;
    std::string uri;           // the tag's pure identity URI
    std::string digital_link;  // its GS1 Digital Link URI, "" when it has none
    std::string zone;          // zone events: the zone (zone_moved: the one it moved to)
    std::string from_zone;     // zone_moved: the zone it left
    std::string door;          // door events
    std::string direction;     // door_passed: "in", "out"
    std::string side;          // door_returned: "outside", "inside" (where it went back to)
    int rssi = 0;
};

// What one transaction writes. Visits are written whole (their state after the batch), so a
// batch written again after a failure changes nothing.
struct Batch {
    std::vector<Visit> visits;
    std::vector<Read> reads;
    std::vector<ReaderEvent> events;
    std::vector<BusinessEvent> business;
    std::int64_t longest_visit_ms = 0;  // the longest visit in the batch (first to last read)
    bool Empty() const {
        return visits.empty() && reads.empty() && events.empty() && business.empty();
    }
    std::size_t Rows() const {
        return visits.size() + reads.size() + events.size() + business.size();
    }
};

enum class Presence { Any, Present, Gone };

// Where a page ended: the sort key of its last row. Rows come newest first.
struct Cursor {
    std::int64_t time_ms = 0;
    std::string gateway;
    std::int64_t id = 0;
};

struct Filter {
    std::string epc;              // exact, "" for any
    std::string epc_prefix;       // upper-case hex, "" for any
    std::string pure_uri_prefix;  // a prefix of the pure identity URI, "" for any
    std::string reader;
    std::string gateway;
    std::optional<int> antenna;
    std::optional<std::int64_t> since_ms;  // visits: overlapping [since, until); reads: in it
    std::optional<std::int64_t> until_ms;
    Presence presence = Presence::Any;  // visits only
    // Business events only:
    std::vector<std::string> types;  // any of these, empty for any
    std::string zone;                // the zone, or the zone a move left
    std::string door;
    std::string direction;  // "in", "out"
    std::size_t limit = 100;
    std::optional<Cursor> after;
};

template <class Row>
struct Page {
    std::vector<Row> rows;
    std::optional<Cursor> next;  // more rows follow
};

// Rows per table.
struct Counts {
    std::int64_t visits = 0;
    std::int64_t reads = 0;
    std::int64_t events = 0;
    std::int64_t business = 0;
};

// What retention keeps, per table: rows younger than the age and at most that many rows
// (0: no bound). Visits still present are never removed.
struct TableRetention {
    std::int64_t max_age_ms = 0;
    std::int64_t max_rows = 0;
};
struct Retention {
    TableRetention visits{365LL * 86400000, 0};
    TableRetention reads{7LL * 86400000, 0};
    TableRetention events{90LL * 86400000, 0};
    TableRetention business{365LL * 86400000, 0};
};

// The next free id of each table for one gateway.
struct NextIds {
    std::int64_t visit = 1;
    std::int64_t read = 1;
    std::int64_t event = 1;
    std::int64_t business = 1;
};

}  // namespace velmora::gateway::history
