// What the door scenario (sim/scenarios/door.json) scripts, read from the scenario itself: per
// EPC, "in" or "out" each time its tag's path crosses the door line (y = 0; outside is
// y < 0). A group of `count` tags shares its path; their EPCs count up from the group's.
#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace velmora::test {

// `hex` plus `add`, in as many hex digits as `hex` has.
inline std::string PlusHex(const std::string& hex, unsigned add) {
    std::string out = hex;
    for (auto it = out.rbegin(); it != out.rend() && add > 0; ++it) {
        const unsigned digit = unsigned(std::stoi(std::string(1, *it), nullptr, 16)) + add;
        *it = "0123456789ABCDEF"[digit % 16];
        add = digit / 16;
    }
    return out;
}

// The scripted passes; `all`, when given, receives every EPC of the scenario, passing or not.
inline std::map<std::string, std::vector<std::string>> ScriptedPasses(
    const nlohmann::json& scenario, std::set<std::string>* all = nullptr) {
    std::map<std::string, std::vector<std::string>> passes;
    for (const nlohmann::json& entry : scenario["tags"]) {
        std::vector<std::string> crossings;
        if (entry.contains("path")) {
            const nlohmann::json& path = entry["path"];
            for (std::size_t i = 1; i < path.size(); ++i) {
                const double a = path[i - 1][2], b = path[i][2];
                if (a < 0 && b > 0) crossings.push_back("in");
                if (a > 0 && b < 0) crossings.push_back("out");
            }
        }
        for (unsigned i = 0; i < entry.value("count", 1u); ++i) {
            const std::string epc = PlusHex(entry["epc"], i);
            if (all != nullptr) all->insert(epc);
            if (!crossings.empty()) passes[epc] = crossings;
        }
    }
    return passes;
}

}  // namespace velmora::test
