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
    // refresh_ms: a visit still present is written again at most this often (its reads
    // since then wait in memory); a new visit and a visit that ends go into the next batch.
    VisitTracker(std::string gateway, NextIds next, bool raw, std::int64_t refresh_ms = 1000);

    // Starts a new batch: each visit the next items touch goes into it once, in its state
    // after the last of them.
    void Begin(Batch& batch);
    void Apply(const Item& item, Batch& batch);
    // Before a batch is written: the present visits due for a refresh go into it. now_ms is
    // a steady clock.
    // all: every visit changed since its last batch (a flush, a stop).
    void Refresh(std::int64_t now_ms, Batch& batch, bool all = false);
    // Every open visit ends now (the gateway stops).
    void CloseAll(std::int64_t now_ms, Batch& batch);

    std::size_t OpenVisits() const { return open_.size(); }

  private:
    Visit& Touch(Visit& visit, Batch& batch);
    static std::string KeyOf(const std::string& reader, const std::string& epc, int antenna);
    // KeyOf into key_, whose storage is kept from read to read: a read allocates no key.
    const std::string& ScratchKey(const std::string& reader, const std::string& epc, int antenna);

    std::string gateway_;
    NextIds next_;
    bool raw_;
    struct Open {
        Visit visit;
        bool dirty = false;           // changed since it was last put in a batch
        std::int64_t batched_ms = 0;  // when it was last put in a batch (steady clock)
    };
    std::int64_t refresh_ms_;
    std::int64_t now_ms_ = 0;                     // of the last Refresh
    std::unordered_map<std::string, Open> open_;  // by reader, EPC and antenna
    // the antennas of the open visits of a tag at a reader, by reader and EPC
    std::unordered_map<std::string, std::vector<int>> antennas_;
    std::unordered_map<std::int64_t, std::size_t> in_batch_;  // visit id: index in batch.visits
    std::string key_;
};

}  // namespace velmora::gateway::history
