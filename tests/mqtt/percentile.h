// The p-th quantile (0..1) of measured values, for the MQTT figures' programs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora::gateway::mqtt::test {

inline double Percentile(std::vector<std::int64_t> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return static_cast<double>(values[static_cast<std::size_t>(p * (values.size() - 1))]);
}

}  // namespace velmora::gateway::mqtt::test
