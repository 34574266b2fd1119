// The questions of the history's API and tool, from query parameters: every value checked,
// a bad one refused with the field's name. Independent of the HTTP library.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include "gateway/history/field_error.h"
#include "gateway/history/rows.h"

namespace velmora::gateway::history {

using Params = std::multimap<std::string, std::string>;

enum class Table { Visits, Reads, ReaderEvents, BusinessEvents };

constexpr std::size_t kMaxLimit = 1000;

// Parameters: epc, epc_prefix, pure_uri_prefix (visits, reads and business events), reader,
// gateway, antenna, since, until, presence (visits: present, gone or any), limit, cursor;
// business events also type (one or more types, comma separated), zone, door and direction
// (in, out). A parameter the table does not
// take is refused.
Filter ParseFilter(const Params& params, Table table);

// The cursor of a page, as the `next` member and the `cursor` parameter carry it.
std::string CursorText(const Cursor& cursor);
Cursor ParseCursor(const std::string& text);  // throws FieldError("cursor", ...)

// An EPC as hex of 1 to 124 digits, upper-cased; throws FieldError(field, ...).
std::string CheckEpc(const std::string& text, const std::string& field);

}  // namespace velmora::gateway::history
