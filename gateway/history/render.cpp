/*
 * Renders the history's rows as JSON objects and CSV lines. Each PageJson collects its rows
 * through the matching row function and adds the cursor of the following page; the Csv overloads
 * build their lines directly and leave the cursor out, so a caller joining pages takes it from the
 * page and passes header = false after the first. The JSON members appear in the order they are
 * assigned, because ordered_json keeps insertion order.
 */
#include "gateway/history/render.h"

#include <cmath>

#include "gateway/history/query.h"
#include "gateway/history/time_text.h"

namespace velmora::gateway::history {
namespace {

// Two decimals, halves away from zero: -61.333 becomes -6133.3, then -6133, then -61.33.
double Rounded(double value) {
    return std::round(value * 100.0) / 100.0;
}

// For text columns only. A number passed through here would gain an apostrophe when negative: -61
// would come out as '-61.
std::string Cell(const std::string& text) {
    std::string cell = text;
    // Done before the quoting, so that the apostrophe ends up inside the quotes: =A1,"x" becomes
    // '=A1,"x" and then "'=A1,""x""".
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@')) {
        cell.insert(cell.begin(), '\'');
    }
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// A default-constructed ordered_json is null, so the last page still has a `next` member, with
// null in it.
template <class Row>
nlohmann::ordered_json Next(const Page<Row>& page) {
    return page.next ? nlohmann::ordered_json(CursorText(*page.next)) : nlohmann::ordered_json();
}

// A text the row has no use for is null in JSON.
nlohmann::ordered_json OrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

// Keeps trailing zeros, so a mean of -61.5 reads -61.50 in CSV but -61.5 in JSON.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

nlohmann::ordered_json VisitJson(const Visit& v) {
    nlohmann::ordered_json json;
    json["gateway"] = v.gateway;
    json["id"] = v.id;
    json["reader"] = v.reader;
    json["antenna"] = v.antenna;
    json["epc"] = v.epc;
    json["first_seen"] = FormatTime(v.first_seen_ms);
    json["last_seen"] = FormatTime(v.last_seen_ms);
    json["reads"] = v.reads;
    json["peak_rssi"] = v.peak_rssi;
    json["mean_rssi"] = Rounded(v.MeanRssi());
    // gone_ms alone decides present, gone and ended; the text in v.ended is not looked at while
    // the visit is open.
    json["present"] = !v.gone_ms.has_value();
    json["gone"] =
        v.gone_ms ? nlohmann::ordered_json(FormatTime(*v.gone_ms)) : nlohmann::ordered_json();
    json["ended"] = v.gone_ms ? nlohmann::ordered_json(v.ended) : nlohmann::ordered_json();
    // From first to last read, not to the time of going: a visit of a single read lasts 0. The CSV
    // has no such column.
    json["duration_ms"] = v.last_seen_ms - v.first_seen_ms;
    json["pure_uri"] =
        v.pure_uri.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(v.pure_uri);
    return json;
}

// Ids count per gateway, so a read is matched to its visit by `gateway` and `visit` together.
nlohmann::ordered_json ReadJson(const Read& r) {
    nlohmann::ordered_json json;
    json["gateway"] = r.gateway;
    json["id"] = r.id;
    json["visit"] = r.visit;
    json["reader"] = r.reader;
    json["antenna"] = r.antenna;
    json["epc"] = r.epc;
    json["time"] = FormatTime(r.time_ms);
    json["rssi"] = r.rssi;
    return json;
}

nlohmann::ordered_json ReaderEventJson(const ReaderEvent& e) {
    nlohmann::ordered_json json;
    json["gateway"] = e.gateway;
    json["id"] = e.id;
    json["reader"] = e.reader;
    json["time"] = FormatTime(e.time_ms);
    json["state"] = e.state;
    json["inventory"] = e.inventory;
    json["error"] = e.error.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(e.error);
    json["message"] = e.message;
    json["type"] = e.type;
    // Written by the gateway from its own JSON; a text that is not an object (a row from
    // elsewhere) is shown as nothing rather than passed on.
    nlohmann::ordered_json changes = nlohmann::ordered_json::parse(e.changes, nullptr, false);
    // With exceptions off, a text that does not parse, such as the "" of a state change, gives a
    // discarded value; that is no object either and becomes null.
    json["changes"] = changes.is_object() ? changes : nlohmann::ordered_json();
    return json;
}

nlohmann::ordered_json BusinessEventJson(const BusinessEvent& e) {
    nlohmann::ordered_json json;
    json["gateway"] = e.gateway;
    json["id"] = e.id;
    json["event_id"] = e.event_id;
    json["type"] = e.type;
    json["time"] = FormatTime(e.time_ms);
    json["reader"] = e.reader;
    json["antenna"] = e.antenna;
    json["epc"] = e.epc;
    json["uri"] = e.uri;
    // From here to `side`, null marks what the event's type does not use: a door_passed event has
    // a direction but no side.
    json["digital_link"] = OrNull(e.digital_link);
    json["zone"] = OrNull(e.zone);
    json["from"] = OrNull(e.from_zone);
    json["door"] = OrNull(e.door);
    json["direction"] = OrNull(e.direction);
    json["side"] = OrNull(e.side);
    json["rssi"] = e.rssi;
    return json;
}

nlohmann::ordered_json PageJson(const Page<Visit>& page) {
    nlohmann::ordered_json json;
    // Set to an array before the loop, or a page without rows would have no `visits` member at all
    // instead of [].
    json["visits"] = nlohmann::ordered_json::array();
    for (const Visit& v : page.rows)
        json["visits"].push_back(VisitJson(v));
    json["next"] = Next(page);
    return json;
}

nlohmann::ordered_json PageJson(const Page<Read>& page) {
    nlohmann::ordered_json json;
    json["reads"] = nlohmann::ordered_json::array();
    for (const Read& r : page.rows)
        json["reads"].push_back(ReadJson(r));
    json["next"] = Next(page);
    return json;
}

nlohmann::ordered_json PageJson(const Page<ReaderEvent>& page) {
    nlohmann::ordered_json json;
    json["events"] = nlohmann::ordered_json::array();
    for (const ReaderEvent& e : page.rows)
        json["events"].push_back(ReaderEventJson(e));
    json["next"] = Next(page);
    return json;
}

nlohmann::ordered_json PageJson(const Page<BusinessEvent>& page) {
    nlohmann::ordered_json json;
    json["events"] = nlohmann::ordered_json::array();
    for (const BusinessEvent& e : page.rows)
        json["events"].push_back(BusinessEventJson(e));
    json["next"] = Next(page);
    return json;
}

// The header and the row expression are matched by position only, so a column has to be added to
// both at the same place. The same goes for the other overloads. Without a header, an empty page
// gives an empty string.
std::string Csv(const Page<Visit>& page, bool header) {
    std::string out = header ? "gateway,id,reader,antenna,epc,first_seen,last_seen,reads,peak_rssi,"
                               "mean_rssi,present,gone,ended,pure_uri\r\n"
                             : "";
    for (const Visit& v : page.rows) {
        // Numbers, times and the hex EPC are written bare; the other texts go through Cell. `gone`
        // and `ended` are empty cells while the tag is present.
        out += Cell(v.gateway) + "," + std::to_string(v.id) + "," + Cell(v.reader) + "," +
               std::to_string(v.antenna) + "," + v.epc + "," + FormatTime(v.first_seen_ms) + "," +
               FormatTime(v.last_seen_ms) + "," + std::to_string(v.reads) + "," +
               std::to_string(v.peak_rssi) + "," + Number(v.MeanRssi()) + "," +
               (v.gone_ms ? "false" : "true") + "," + (v.gone_ms ? FormatTime(*v.gone_ms) : "") +
               "," + (v.gone_ms ? Cell(v.ended) : "") + "," + Cell(v.pure_uri) + "\r\n";
    }
    return out;
}

std::string Csv(const Page<Read>& page, bool header) {
    std::string out = header ? "gateway,id,visit,reader,antenna,epc,time,rssi\r\n" : "";
    for (const Read& r : page.rows) {
        out += Cell(r.gateway) + "," + std::to_string(r.id) + "," + std::to_string(r.visit) + "," +
               Cell(r.reader) + "," + std::to_string(r.antenna) + "," + r.epc + "," +
               FormatTime(r.time_ms) + "," + std::to_string(r.rssi) + "\r\n";
    }
    return out;
}

std::string Csv(const Page<ReaderEvent>& page, bool header) {
    std::string out =
        header ? "gateway,id,reader,time,state,inventory,error,message,type,changes\r\n" : "";
    for (const ReaderEvent& e : page.rows) {
        // `changes` is the stored text as it is, without the object check of the JSON form. Cell
        // doubles its quotes: {"a":1} is written as "{""a"":1}".
        out += Cell(e.gateway) + "," + std::to_string(e.id) + "," + Cell(e.reader) + "," +
               FormatTime(e.time_ms) + "," + Cell(e.state) + "," +
               (e.inventory ? "true" : "false") + "," + Cell(e.error) + "," + Cell(e.message) +
               "," + Cell(e.type) + "," + Cell(e.changes) + "\r\n";
    }
    return out;
}

std::string Csv(const Page<BusinessEvent>& page, bool header) {
    std::string out = header ? "gateway,id,event_id,type,time,reader,antenna,epc,uri,digital_link,"
                               "zone,from,door,direction,side,rssi\r\n"
                             : "";
    for (const BusinessEvent& e : page.rows) {
        // Texts the event's type does not use come out as empty cells, where the JSON has null.
        out += Cell(e.gateway) + "," + std::to_string(e.id) + "," + Cell(e.event_id) + "," +
               Cell(e.type) + "," + FormatTime(e.time_ms) + "," + Cell(e.reader) + "," +
               std::to_string(e.antenna) + "," + Cell(e.epc) + "," + Cell(e.uri) + "," +
               Cell(e.digital_link) + "," + Cell(e.zone) + "," + Cell(e.from_zone) + "," +
               Cell(e.door) + "," + Cell(e.direction) + "," + Cell(e.side) + "," +
               std::to_string(e.rssi) + "\r\n";
    }
    return out;
}

}  // namespace velmora::gateway::history
