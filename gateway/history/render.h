// The history's rows as JSON (the API's and `velmora history --json`'s shapes) and as CSV.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "gateway/history/rows.h"

namespace velmora::gateway::history {

nlohmann::ordered_json VisitJson(const Visit& visit);
nlohmann::ordered_json ReadJson(const Read& read);
nlohmann::ordered_json ReaderEventJson(const ReaderEvent& event);
nlohmann::ordered_json BusinessEventJson(const BusinessEvent& event);

// {"visits": [...], "next": cursor or null}, and likewise "reads", "events" (reader events and
// business events).
nlohmann::ordered_json PageJson(const Page<Visit>& page);
nlohmann::ordered_json PageJson(const Page<Read>& page);
nlohmann::ordered_json PageJson(const Page<ReaderEvent>& page);
nlohmann::ordered_json PageJson(const Page<BusinessEvent>& page);

// A header line, then one line per row (RFC 4180; a text cell that a spreadsheet would take
// for a formula is prefixed with ').
std::string Csv(const Page<Visit>& page, bool header = true);
std::string Csv(const Page<Read>& page, bool header = true);
std::string Csv(const Page<ReaderEvent>& page, bool header = true);
std::string Csv(const Page<BusinessEvent>& page, bool header = true);

}  // namespace velmora::gateway::history
