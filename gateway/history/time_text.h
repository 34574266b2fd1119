// Times as the history's API and tool write and read them: RFC 3339 in UTC with milliseconds
// ("2027-01-02T10:00:00.000Z"); input may also carry an offset, or be ms since 1970.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::gateway::history {

std::string FormatTime(std::int64_t ms_since_1970);
// Nothing for a text that is not a time.
std::optional<std::int64_t> ParseTime(const std::string& text);

}  // namespace velmora::gateway::history
