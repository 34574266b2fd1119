/*
 * Turns the raw text of query parameters into a Filter, or throws a FieldError that carries the
 * name of the parameter at fault. ParseFilter first settles which names the table takes and
 * refuses unknown or repeated ones, then parses the values present through the small checkers; a
 * parameter left out keeps the Filter's default. CursorText and ParseCursor are a pair, so their
 * formats have to change together.
 */
#include "gateway/history/query.h"

#include <algorithm>
#include <regex>
#include <set>

#include "gateway/history/identity.h"
#include "gateway/history/item.h"
#include "gateway/history/options.h"
#include "gateway/history/time_text.h"

namespace velmora::gateway::history {
namespace {

bool Digits(const std::string& text, std::size_t max) {
    return !text.empty() && text.size() <= max &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

long long Number(const std::string& field, const std::string& text, long long min, long long max) {
    // Eighteen digits always fit a long long, so std::stoll cannot throw out_of_range here. A sign
    // is no digit: -5 is refused by this check, not by the range.
    if (!Digits(text, 18)) throw FieldError(field, field + " must be a whole number");
    const long long value = std::stoll(text);
    if (value < min || value > max) {
        throw FieldError(
            field, field + " must be from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return value;
}

std::int64_t Time(const std::string& field, const std::string& text) {
    const auto ms = ParseTime(text);
    if (!ms) {
        throw FieldError(field, field +
                                    " must be a time like 2027-01-02T10:00:00Z (an offset such "
                                    "as +01:00 may replace Z) or ms since 1970");
    }
    return *ms;
}

std::vector<std::string> BusinessTypes(const std::string& text) {
    std::vector<std::string> types;
    std::size_t start = 0;
    // `<=` lets the text after the last comma, even an empty one, go through the check too.
    // "zone_left,door_passed" (21 bytes) is cut at 9 and 21, then start is 22 and the loop ends.
    // At least one piece is checked, so the result is never the empty list that means any type in
    // a Filter.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string type = text.substr(start, comma - start);
        if (!IsBusinessEventType(type)) {
            throw FieldError("type",
                             "type must be zone_entered, zone_left, zone_moved, door_passed or "
                             "door_returned (several: comma separated)");
        }
        if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
        start = comma + 1;
    }
    return types;
}

// A zone's or door's name as the configuration gives it: any text but control characters.
std::string PlaceName(const std::string& field, const std::string& text) {
    // The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 names, would be
    // negative and count as control characters.
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (text.empty() || text.size() > kMaxBusinessText || control) {
        throw FieldError(field, field + " must be a " + field + "'s name: 1 to " +
                                    std::to_string(kMaxBusinessText) +
                                    " bytes, no control characters");
    }
    return text;
}

}  // namespace

// Also checks epc_prefix, so an odd number of digits is accepted. An empty text is refused because
// "" in the Filter means any EPC.
std::string CheckEpc(const std::string& text, const std::string& field) {
    if (text.empty() || text.size() > 124 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw FieldError(field, field + " must be 1 to 124 hex digits");
    }
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// The gateway goes last because its id may itself hold '_': time 1700000000000, id 42 and gateway
// dock_1 give "1700000000000_42_dock_1", and the first two underscores still split it.
std::string CursorText(const Cursor& cursor) {
    return std::to_string(cursor.time_ms) + "_" + std::to_string(cursor.id) + "_" + cursor.gateway;
}

Cursor ParseCursor(const std::string& text) {
    static const std::regex kCursor("(-?[0-9]{1,15})_([0-9]{1,18})_([A-Za-z0-9._-]{1,64})");
    std::smatch match;
    // The longest text the pattern takes is 100 characters, so the size check only spares the
    // regex long input. The digit counts in the pattern keep both std::stoll calls in range.
    if (text.size() > 120 || !std::regex_match(text, match, kCursor)) {
        throw FieldError("cursor", "cursor must be the `next` of an earlier page");
    }
    // Cursor declares gateway before id, hence group 3 ahead of group 2.
    return Cursor{std::stoll(match[1]), match[3], std::stoll(match[2])};
}

Filter ParseFilter(const Params& params, Table table) {
    std::set<std::string> known = {"reader", "gateway", "since", "until", "limit", "cursor"};
    if (table != Table::ReaderEvents)
        known.insert({"epc", "epc_prefix", "pure_uri_prefix", "antenna"});
    if (table == Table::Visits) known.insert("presence");
    if (table == Table::BusinessEvents) {
        known.insert({"type", "zone", "door", "direction", "pure_uri_prefix"});
    }
    std::set<std::string> seen;
    // Params is a multimap and keeps repeats; refusing them here means the lookups below have one
    // value to find. It also lets the code below ask for any parameter without looking at the
    // table again.
    for (const auto& [name, value] : params) {
        if (known.count(name) == 0) {
            throw FieldError(name, "unknown query parameter " + name.substr(0, 64));
        }
        if (!seen.insert(name).second) throw FieldError(name, name + " is given twice");
    }
    // Null means the parameter was not given, unlike a pointer to an empty text, which goes on to
    // its check. The pointer is into params.
    auto get = [&](const char* name) -> const std::string* {
        const auto found = params.find(name);
        return found == params.end() ? nullptr : &found->second;
    };
    Filter filter;
    if (const auto* epc = get("epc")) filter.epc = CheckEpc(*epc, "epc");
    if (const auto* prefix = get("epc_prefix")) filter.epc_prefix = CheckEpc(*prefix, "epc_prefix");
    if (const auto* prefix = get("pure_uri_prefix")) {
        filter.pure_uri_prefix = CheckPureUriPrefix(*prefix, "pure_uri_prefix");
    }
    if (const auto* reader = get("reader")) {
        static const std::regex kName("[A-Za-z0-9_.-]{1,64}");
        if (!std::regex_match(*reader, kName)) {
            throw FieldError("reader",
                             "reader must be a reader's name: 1-64 letters, digits, "
                             "'_', '.' or '-'");
        }
        filter.reader = *reader;
    }
    if (const auto* gateway = get("gateway")) {
        if (!ValidGatewayId(*gateway)) {
            throw FieldError("gateway",
                             "gateway must be a gateway id: 1-64 letters, digits, "
                             "'.', '_' or '-'");
        }
        filter.gateway = *gateway;
    }
    if (const auto* antenna = get("antenna")) {
        filter.antenna = static_cast<int>(Number("antenna", *antenna, 1, 32));
    }
    if (const auto* since = get("since")) filter.since_ms = Time("since", *since);
    if (const auto* until = get("until")) filter.until_ms = Time("until", *until);
    // The range is half-open, so equal times would select nothing and are refused as well.
    if (filter.since_ms && filter.until_ms && *filter.until_ms <= *filter.since_ms) {
        throw FieldError("until", "until must be later than since");
    }
    if (const auto* presence = get("presence")) {
        if (*presence == "present") {
            filter.presence = Presence::Present;
        } else if (*presence == "gone") {
            filter.presence = Presence::Gone;
        } else if (*presence != "any") {
            // "any" passes without an assignment, as Presence::Any is already the default.
            throw FieldError("presence", "presence must be present, gone or any");
        }
    }
    if (const auto* types = get("type")) filter.types = BusinessTypes(*types);
    if (const auto* zone = get("zone")) filter.zone = PlaceName("zone", *zone);
    if (const auto* door = get("door")) filter.door = PlaceName("door", *door);
    if (const auto* direction = get("direction")) {
        if (*direction != "in" && *direction != "out") {
            throw FieldError("direction", "direction must be in or out");
        }
        filter.direction = *direction;
    }
    if (const auto* limit = get("limit")) {
        filter.limit = static_cast<std::size_t>(Number("limit", *limit, 1, kMaxLimit));
    }
    // A cursor holds only a position, not the filters of the page it came from; those have to be
    // sent again with it.
    if (const auto* cursor = get("cursor")) filter.after = ParseCursor(*cursor);
    return filter;
}

}  // namespace velmora::gateway::history
