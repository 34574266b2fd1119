// Records waiting in memory for an output's peer: a FIFO bounded by count and bytes. Past a
// bound the oldest are dropped (and counted), so the newest always get in. `Cost` gives what an
// item weighs against the byte bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "gateway/spool/record.h"

namespace velmora::gateway::spool {

inline std::size_t RecordCost(const Record& record) {
    return sizeof(Record) + record.key.size() + record.bytes.size();
}

template <class Item, std::size_t (*Cost)(const Item&)>
class BoundedQueue {
  public:
    BoundedQueue(std::size_t max_items, std::size_t max_bytes)
        : max_items_(max_items), max_bytes_(max_bytes) {}

    // Adds the item; returns how many old items were dropped to make room for it (1 more when
    // the item alone passes the byte bound and is dropped itself).
    std::uint64_t Push(Item item) {
        const std::size_t cost = Cost(item);
        std::uint64_t dropped = 0;
        while (!items_.empty() && (items_.size() + 1 > max_items_ || bytes_ + cost > max_bytes_)) {
            bytes_ -= Cost(items_.front());
            items_.pop_front();
            ++dropped;
        }
        if (cost > max_bytes_) return dropped + 1;
        bytes_ += cost;
        items_.push_back(std::move(item));
        return dropped;
    }

    bool Pop(Item& item) {
        if (items_.empty()) return false;
        bytes_ -= Cost(items_.front());
        item = std::move(items_.front());
        items_.pop_front();
        return true;
    }

    std::size_t Count() const { return items_.size(); }
    std::size_t Bytes() const { return bytes_; }

  private:
    std::size_t max_items_;
    std::size_t max_bytes_;
    std::deque<Item> items_;
    std::size_t bytes_ = 0;
};

using RecordQueue = BoundedQueue<Record, RecordCost>;

}  // namespace velmora::gateway::spool
