/*
 * Counts durations into buckets and prints them as Prometheus text. Observe raises a single
 * bucket, and Text adds them up into the cumulative counts the format wants. The counters are
 * separate relaxed atomics, so a Text running beside an Observe may show a bucket raised before
 * the count or sum.
 */
#include "gateway/histogram.h"

#include <cmath>
#include <cstdio>

namespace velmora::gateway {

void Histogram::Observe(double seconds) {
    std::size_t bucket = 0;
    // A value equal to a bound stays in that bucket: 0.005 stops at index 2, and 3.0 passes all 11
    // bounds into the last, +Inf bucket.
    while (bucket < kBounds.size() && seconds > kBounds[bucket])
        ++bucket;
    buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    sum_micros_.fetch_add(static_cast<std::uint64_t>(std::llround(seconds * 1e6)),
                          std::memory_order_relaxed);
}

std::string Histogram::Text(const std::string& name, const std::string& labels) const {
    std::string text;
    std::uint64_t cumulative = 0;
    char bound[32];
    for (std::size_t i = 0; i <= kBounds.size(); ++i) {
        cumulative += buckets_[i].load(std::memory_order_relaxed);
        if (i < kBounds.size()) {
            std::snprintf(bound, sizeof bound, "%g", kBounds[i]);
        } else {
            std::snprintf(bound, sizeof bound, "+Inf");
        }
        text += name + "_bucket{" + labels + ",le=\"" + bound + "\"} " +
                std::to_string(cumulative) + "\n";
    }
    char sum[48];
    std::snprintf(sum, sizeof sum, "%.6f",
                  static_cast<double>(sum_micros_.load(std::memory_order_relaxed)) / 1e6);
    text += name + "_sum{" + labels + "} " + sum + "\n";
    text += name + "_count{" + labels + "} " + std::to_string(count_.load()) + "\n";
    return text;
}

}  // namespace velmora::gateway
