// A Prometheus histogram of durations in seconds, safe to observe from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace velmora::gateway {

class Histogram {
  public:
    static constexpr std::array<double, 11> kBounds{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                    0.1,   0.25,   0.5,   1.0,  2.5};
    void Observe(double seconds);
    // The _bucket, _sum and _count lines of metric `name` with `labels` ("reader=\"door\"").
    std::string Text(const std::string& name, const std::string& labels) const;

  private:
    std::array<std::atomic<std::uint64_t>, kBounds.size() + 1> buckets_{};
    std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint64_t> sum_micros_{0};
};

}  // namespace velmora::gateway
