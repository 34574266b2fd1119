// A stored row as the API's type, from the columns of the statement that selected it
// (sql::Visits, sql::Reads, sql::ReaderEvents, sql::BusinessEvents, in their order). Both
// engines read their rows through these: `columns` is anything with Text(i), Int(i) and
// IsNull(i) for the row at hand.
#pragma once

#include "gateway/history/rows.h"

namespace velmora::gateway::history {

template <class Columns>
Visit VisitOf(const Columns& c) {
    Visit v;
    v.gateway = c.Text(0);
    v.id = c.Int(1);
    v.reader = c.Text(2);
    v.antenna = static_cast<int>(c.Int(3));
    v.epc = c.Text(4);
    v.first_seen_ms = c.Int(5);
    v.last_seen_ms = c.Int(6);
    v.reads = c.Int(7);
    v.peak_rssi = static_cast<int>(c.Int(8));
    v.rssi_sum = c.Int(9);
    if (!c.IsNull(10)) v.gone_ms = c.Int(10);
    v.ended = c.Text(11);
    v.pure_uri = c.Text(12);
    return v;
}

template <class Columns>
Read ReadOf(const Columns& c) {
    Read r;
    r.gateway = c.Text(0);
    r.id = c.Int(1);
    r.visit = c.Int(2);
    r.reader = c.Text(3);
    r.antenna = static_cast<int>(c.Int(4));
    r.epc = c.Text(5);
    r.time_ms = c.Int(6);
    r.rssi = static_cast<int>(c.Int(7));
    return r;
}

template <class Columns>
ReaderEvent ReaderEventOf(const Columns& c) {
    ReaderEvent e;
    e.gateway = c.Text(0);
    e.id = c.Int(1);
    e.reader = c.Text(2);
    e.time_ms = c.Int(3);
    e.state = c.Text(4);
    e.inventory = c.Int(5) != 0;
    e.error = c.Text(6);
    e.message = c.Text(7);
    e.type = c.Text(8);
    e.changes = c.Text(9);
    return e;
}

template <class Columns>
BusinessEvent BusinessEventOf(const Columns& c) {
    BusinessEvent e;
    e.gateway = c.Text(0);
    e.id = c.Int(1);
    e.event_id = c.Text(2);
    e.type = c.Text(3);
    e.reader = c.Text(4);
    e.antenna = static_cast<int>(c.Int(5));
    e.time_ms = c.Int(6);
    e.epc = c.Text(7);
    e.uri = c.Text(8);
    e.digital_link = c.Text(9);
    e.zone = c.Text(10);
    e.from_zone = c.Text(11);
    e.door = c.Text(12);
    e.direction = c.Text(13);
    e.side = c.Text(14);
    e.rssi = static_cast<int>(c.Int(15));
    return e;
}

}  // namespace velmora::gateway::history
