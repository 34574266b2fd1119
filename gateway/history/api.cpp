/*
 * Answers the history's HTTP queries. Each endpoint runs inside Guarded, parses its parameters
 * into a Filter for its table, queries through QueryStore::With and renders the page as JSON or
 * CSV. Refused values and store failures travel as exceptions to Guarded, which turns them into
 * problem answers, so the endpoints hold only the successful path. The tag endpoint also sums up
 * when and where the tag was last seen.
 */
#include "gateway/history/api.h"

#include <algorithm>

#include "gateway/history/render.h"
#include "gateway/history/time_text.h"

namespace velmora::gateway::history {
namespace {

// A row of a database that another program wrote may hold text that is not UTF-8: it is
// answered with U+FFFD in its place rather than failing the whole answer.
std::string JsonText(const nlohmann::json& body) {
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Builds an RFC 9457 problem body; the members of extra are added last, so one named like a
// standard member would replace it.
Answer ProblemAnswer(int status, const std::string& type, const std::string& title,
                     const std::string& detail,
                     const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::ordered_json body;
    body["type"] = "urn:velmora:problem:" + type;
    body["title"] = title;
    body["status"] = status;
    body["detail"] = detail;
    for (const auto& [key, value] : extra.items())
        body[key] = value;
    return {status, "application/problem+json", JsonText(body)};
}

// Runs a query and turns what it throws into the matching problem answer.
template <class F>
Answer Guarded(QueryStore* store, F&& answer) {
    // A null store means the history is switched off, which gets 404; a store that is configured
    // but fails gets 503 below.
    if (store == nullptr) {
        return ProblemAnswer(404, "history-off", "The history is off",
                             "this gateway keeps no history (it runs with --no-history)");
    }
    // Only these two exception types become answers; anything else the query throws passes on to
    // the caller.
    try {
        return answer(*store);
    } catch (const FieldError& bad) {
        return ProblemAnswer(400, "invalid-field", "Invalid request", bad.what(),
                             {{"field", bad.field()}});
    } catch (const StoreError& error) {
        return ProblemAnswer(503, "history-unavailable", "The history database is unavailable",
                             error.what());
    }
}

template <class Row>
Answer PageAnswer(const Page<Row>& page, bool csv) {
    if (csv) return {200, "text/csv; charset=utf-8", Csv(page)};
    return {200, "application/json", JsonText(PageJson(page))};
}

}  // namespace

// Looks for the text anywhere in the header, whatever its case or position: "application/json,
// Text/CSV" picks CSV.
bool WantsCsv(const std::string& accept) {
    std::string lower = accept;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("text/csv") != std::string::npos;
}

Answer VisitsAnswer(QueryStore* store, const Params& params, bool csv) {
    return Guarded(store, [&](QueryStore& query) {
        // Parsed before With is entered, so a bad parameter is refused without waiting for the
        // store's lock or opening the database.
        const Filter filter = ParseFilter(params, Table::Visits);
        return PageAnswer(query.With([&](Store& s) { return s.Visits(filter); }), csv);
    });
}

Answer ReadsAnswer(QueryStore* store, const Params& params, bool csv) {
    return Guarded(store, [&](QueryStore& query) {
        const Filter filter = ParseFilter(params, Table::Reads);
        return PageAnswer(query.With([&](Store& s) { return s.Reads(filter); }), csv);
    });
}

Answer ReaderEventsAnswer(QueryStore* store, const Params& params, bool csv) {
    return Guarded(store, [&](QueryStore& query) {
        const Filter filter = ParseFilter(params, Table::ReaderEvents);
        return PageAnswer(query.With([&](Store& s) { return s.ReaderEvents(filter); }), csv);
    });
}

Answer BusinessEventsAnswer(QueryStore* store, const Params& params, bool csv) {
    return Guarded(store, [&](QueryStore& query) {
        const Filter filter = ParseFilter(params, Table::BusinessEvents);
        return PageAnswer(query.With([&](Store& s) { return s.BusinessEvents(filter); }), csv);
    });
}

Answer TagHistoryAnswer(QueryStore* store, const std::string& epc, const Params& params, bool csv) {
    return Guarded(store, [&](QueryStore& query) {
        const std::string tag = CheckEpc(epc, "epc");
        // The tag comes from the path, so a second choice of tag in the query is refused with 400
        // naming the parameter, rather than silently overridden.
        for (const char* taken : {"epc", "epc_prefix", "pure_uri_prefix"}) {
            if (params.count(taken) > 0) {
                throw FieldError(taken, std::string(taken) + " is the path's: leave it out");
            }
        }
        Filter filter = ParseFilter(params, Table::Visits);
        // Set after parsing, from the checked path value; from here on the query is an ordinary
        // visits query narrowed to one tag.
        filter.epc = tag;
        const Page<Visit> page = query.With([&](Store& s) { return s.Visits(filter); });
        // CSV carries the visit rows alone; the summary members below exist only in the JSON form.
        if (csv) return PageAnswer(page, true);
        nlohmann::ordered_json body;
        body["epc"] = tag;
        // The visits of a tag overlap when two readers see it at once: the last seen is the
        // latest last read among them, not the newest visit's.
        const auto last = std::max_element(
            page.rows.begin(), page.rows.end(),
            [](const Visit& a, const Visit& b) { return a.last_seen_ms < b.last_seen_ms; });
        // With no rows max_element returns end, which must not be dereferenced: a tag without
        // visits is still answered with 200, with nulls and present false.
        if (last != page.rows.end()) {
            body["last_seen"] = FormatTime(last->last_seen_ms);
            body["last_reader"] = last->reader;
            // A visit without gone_ms is still open, and one open visit at any reader is enough to
            // be present, even if another reader's has ended.
            body["present"] = std::any_of(page.rows.begin(), page.rows.end(),
                                          [](const Visit& v) { return !v.gone_ms; });
        } else {
            body["last_seen"] = nullptr;
            body["last_reader"] = nullptr;
            body["present"] = false;
        }
        // Taken from PageJson so that the visits and the next member have the same form here as in
        // VisitsAnswer.
        const nlohmann::ordered_json visits = PageJson(page);
        body["visits"] = visits["visits"];
        body["next"] = visits["next"];
        return Answer{200, "application/json", JsonText(body)};
    });
}

}  // namespace velmora::gateway::history
