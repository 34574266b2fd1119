/*
 * Turns the running counts of a repeated command into text for its closing summary, without
 * changing them.
 */
#include "support/totals.h"

namespace velmora::tool {

std::string Totals::ErrorsText() const {
    std::string text = std::to_string(error_count_);
    if (errors_.empty()) return text;
    text += " (";
    bool first = true;
    // The map is ordered by kind, so kinds print alphabetically, not by count or first occurrence.
    for (const auto& [kind, count] : errors_) {
        if (!first) text += ", ";
        first = false;
        text += kind + " " + std::to_string(count);
    }
    return text + ")";
}

std::string Totals::Heading(const std::string& what) const {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", Seconds());
    return "--- " + what + ": " + std::to_string(rounds_) + " round" + (rounds_ == 1 ? "" : "s") +
           " in " + seconds + " s ---";
}

}  // namespace velmora::tool
