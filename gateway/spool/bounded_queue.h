// Items waiting in memory for a peer: a FIFO bounded by count and bytes. Past a bound the oldest
// are dropped (and counted), so the newest always get in. Not locked: its owner locks it.
//
// CostOf is a function object giving what an item weighs against the byte bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "gateway/spool/record.h"

namespace velmora::gateway::spool {

// The weight of a record: its fields and bytes.
struct RecordCost {
    std::size_t operator()(const Record& record) const {
        return sizeof(Record) + record.key.size() + record.kind.size() + record.bytes.size();
    }
};

template <typename Item, typename CostOf = RecordCost>
class BoundedQueue {
  public:
    BoundedQueue(std::size_t max_items, std::size_t max_bytes, CostOf cost = CostOf())
        : max_items_(max_items), max_bytes_(max_bytes), cost_(std::move(cost)) {}

    // Adds the item; returns how many old items were dropped to make room for it. An item larger
    // than the whole queue never fits: it alone is dropped (returns 1), the queue kept.
    std::uint64_t Push(Item item) {
        return Push(std::move(item), [](const Item&) {});
    }

    // The same; on_drop sees every item dropped (the new one too, when it never fits).
    template <typename OnDrop>
    std::uint64_t Push(Item item, OnDrop&& on_drop) {
        const std::size_t cost = cost_(item);
        if (cost > max_bytes_ || max_items_ == 0) {
            on_drop(item);
            return 1;
        }
        std::uint64_t dropped = 0;
        while (!items_.empty() && (items_.size() + 1 > max_items_ || bytes_ + cost > max_bytes_)) {
            on_drop(items_.front());
            bytes_ -= cost_(items_.front());
            items_.pop_front();
            ++dropped;
        }
        bytes_ += cost;
        items_.push_back(std::move(item));
        return dropped;
    }

    bool Pop(Item& item) {
        if (items_.empty()) return false;
        bytes_ -= cost_(items_.front());
        item = std::move(items_.front());
        items_.pop_front();
        return true;
    }

    std::size_t Count() const { return items_.size(); }
    std::size_t Bytes() const { return bytes_; }
    std::size_t Cost(const Item& item) const { return cost_(item); }

  private:
    std::size_t max_items_;
    std::size_t max_bytes_;
    CostOf cost_;
    std::deque<Item> items_;
    std::size_t bytes_ = 0;
};

}  // namespace velmora::gateway::spool
