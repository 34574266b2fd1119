// Turns the gateway's tag events into visits: a tag at a reader and antenna is one visit from
// its first read until the reader reports it gone, with its reads counted and its RSSI's peak
// and sum kept exactly. Runs on the history's writer thread, off the inventory's path.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "gateway/history/item.h"
#include "gateway/history/rows.h"

namespace velmora::gateway::history {

class VisitTracker {
  public:
    VisitTracker(std::string gateway, NextIds next, bool raw);

    // Starts a new batch: each visit the next items touch goes into it once, in its state
    // after the last of them.
    void Begin(Batch& batch);
    void Apply(const Item& item, Batch& batch);
    // Every open visit ends now (the gateway stops).
    void CloseAll(std::int64_t now_ms, Batch& batch);

    std::size_t OpenVisits() const { return open_.size(); }

  private:
    Visit& Touch(Visit& visit, Batch& batch);
    static std::string KeyOf(const std::string& reader, const std::string& epc, int antenna);

    std::string gateway_;
    NextIds next_;
    bool raw_;
    std::unordered_map<std::string, Visit> open_;  // by reader, EPC and antenna
    // the antennas of the open visits of a tag at a reader, by reader and EPC
    std::unordered_map<std::string, std::vector<int>> antennas_;
    std::unordered_map<std::int64_t, std::size_t> in_batch_;  // visit id: index in batch.visits
};

}  // namespace velmora::gateway::history
