// The pieces of the Prometheus text format that every part of the gateway writes its
// metrics with: a family's HELP and TYPE lines, one sample, and a label's value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::gateway::prometheus {

// "# HELP name help" and "# TYPE name type", then the family's sample lines.
inline void AppendFamily(std::string& out, std::string_view name, std::string_view type,
                         std::string_view help, std::string_view samples = {}) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n# TYPE ");
    out.append(name).append(" ").append(type).append("\n").append(samples);
}

// "name{labels} value\n"; `labels` with its braces, or "".
inline std::string Sample(std::string_view name, std::uint64_t value,
                          std::string_view labels = {}) {
    std::string line(name);
    line.append(labels).append(" ").append(std::to_string(value)).append("\n");
    return line;
}

// A label's value between its quotes: backslash, quote and newline escaped.
inline std::string LabelValue(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace velmora::gateway::prometheus
