/*
 * Turns a stream of items into numbered rows gathered in a Batch, while the visits that have not
 * ended stay in memory. Begin starts a batch, Apply opens, grows or ends visits and appends the
 * other rows, Refresh adds visits that have grown since they were last copied, and CloseAll ends
 * those still open. A visit has at most one row per batch, tracked in in_batch_, so calls between
 * two Begins must be given the same Batch.
 */
#include "gateway/history/visit_tracker.h"

#include <algorithm>

#include "gateway/history/identity.h"

namespace velmora::gateway::history {

// An id is used up as its row is made, so next must start past the ids already stored for this
// gateway.
VisitTracker::VisitTracker(std::string gateway, NextIds next, bool raw, std::int64_t refresh_ms)
    : gateway_(std::move(gateway)), next_(next), raw_(raw), refresh_ms_(refresh_ms) {}

namespace {
// The newline keeps reader "a" with EPC "bc" apart from reader "ab" with EPC "c". A negative
// antenna is left out, which gives the key antennas_ uses for a tag at a reader, whatever the
// antenna.
void AppendKey(std::string& key, const std::string& reader, const std::string& epc, int antenna) {
    key += reader;
    key += '\n';
    key += epc;
    if (antenna >= 0) {
        key += '\n';
        key += std::to_string(antenna);
    }
}
}  // namespace

std::string VisitTracker::KeyOf(const std::string& reader, const std::string& epc, int antenna) {
    std::string key;
    key.reserve(reader.size() + epc.size() + 6);
    AppendKey(key, reader, epc, antenna);
    return key;
}

// Reuses the memory of key_ to spare an allocation per item. The reference holds only until the
// next call, which overwrites it; KeyOf returns a string of its own and leaves it alone.
const std::string& VisitTracker::ScratchKey(const std::string& reader, const std::string& epc,
                                            int antenna) {
    key_.clear();
    AppendKey(key_, reader, epc, antenna);
    return key_;
}

void VisitTracker::Begin(Batch& batch) {
    batch = Batch{};
    // The map holds positions in batch.visits, so old entries would point at wrong rows or past
    // the end of the new batch.
    in_batch_.clear();
}

// Copies the visit as it is now: later changes reach the batch only through another Touch, which
// overwrites the same row. The returned reference points into batch.visits and may dangle once
// another visit is added.
Visit& VisitTracker::Touch(Visit& visit, Batch& batch) {
    batch.longest_visit_ms =
        std::max(batch.longest_visit_ms, visit.last_seen_ms - visit.first_seen_ms);
    const auto found = in_batch_.find(visit.id);
    if (found != in_batch_.end()) {
        batch.visits[found->second] = visit;
        return batch.visits[found->second];
    }
    in_batch_.emplace(visit.id, batch.visits.size());
    batch.visits.push_back(visit);
    return batch.visits.back();
}

void VisitTracker::Apply(const Item& item, Batch& batch) {
    switch (item.kind) {
        case Item::Kind::Appeared:
        case Item::Kind::Seen: {
            const std::string& key = ScratchKey(item.reader, item.epc, item.antenna);
            auto found = open_.find(key);
            const bool fresh = found == open_.end();
            if (fresh) {
                Visit visit;
                visit.gateway = gateway_;
                visit.id = next_.visit++;
                visit.reader = item.reader;
                visit.antenna = item.antenna;
                visit.epc = item.epc;
                visit.first_seen_ms = item.time_ms;
                visit.last_seen_ms = item.time_ms;
                visit.peak_rssi = item.rssi;
                visit.pure_uri = PureIdentityOf(item.epc);  // once per visit, off the reads
                found = open_.emplace(key, Open{std::move(visit), false, 0}).first;
                // Remembers the antenna under the tag's key, since Gone ends the visits at all the
                // reader's antennas and ignores the item's own antenna.
                antennas_[KeyOf(item.reader, item.epc, -1)].push_back(item.antenna);
            }
            Open& open = found->second;
            Visit& visit = open.visit;
            if (item.kind == Item::Kind::Seen) {
                // The first read sets the peak; the appeared event that may come before it
                // is the same read, so it is not counted twice.
                visit.peak_rssi =
                    visit.reads == 0 ? item.rssi : std::max(visit.peak_rssi, item.rssi);
                visit.reads += 1;
                visit.rssi_sum += item.rssi;
                // Reads may come out of order, so the span only widens: 2000 to 5000 with a read
                // at 1500 becomes 1500 to 5000.
                visit.first_seen_ms = std::min(visit.first_seen_ms, item.time_ms);
                visit.last_seen_ms = std::max(visit.last_seen_ms, item.time_ms);
                if (raw_) {
                    Read read;
                    read.gateway = gateway_;
                    read.id = next_.read++;
                    read.visit = visit.id;
                    read.reader = item.reader;
                    read.antenna = item.antenna;
                    read.epc = item.epc;
                    read.time_ms = item.time_ms;
                    read.rssi = item.rssi;
                    batch.reads.push_back(std::move(read));
                }
            }
            // A new visit goes in at once, so its row is in the batch along with the first reads
            // that carry its id. One already in this batch is updated in place, which adds no row.
            // Others are marked dirty and wait for Refresh.
            if (fresh || in_batch_.count(visit.id) > 0) {
                Touch(visit, batch);
                // now_ms_ is the time given to the last Refresh, not the item's time.
                open.batched_ms = now_ms_;
                open.dirty = false;
            } else {
                open.dirty = true;
            }
            break;
        }
        case Item::Kind::Gone: {
            const std::string tag = KeyOf(item.reader, item.epc, -1);
            const auto antennas = antennas_.find(tag);
            // A tag with no open visit has nothing to end, so the item is ignored.
            if (antennas == antennas_.end()) break;
            for (const int antenna : antennas->second) {
                const std::string key = KeyOf(item.reader, item.epc, antenna);
                auto found = open_.find(key);
                if (found == open_.end()) continue;
                Visit& visit = found->second.visit;
                // A visit cannot end before its last read: gone at 4000 but last seen at 4200
                // gives 4200.
                visit.gone_ms = std::max(item.time_ms, visit.last_seen_ms);
                visit.ended = "gone";
                // Must come before the erase, because visit refers into the entry that is removed.
                Touch(visit, batch);
                open_.erase(found);
            }
            antennas_.erase(antennas);
            break;
        }
        case Item::Kind::State:
        case Item::Kind::Settings: {
            ReaderEvent event;
            event.gateway = gateway_;
            event.id = next_.event++;
            event.reader = item.reader;
            event.time_ms = item.time_ms;
            event.state = item.state;
            event.inventory = item.inventory;
            event.error = item.error;
            event.message = item.message;
            if (item.kind == Item::Kind::Settings) {
                event.type = "settings";
                event.changes = item.changes;
            }
            batch.events.push_back(std::move(event));
            break;
        }
        case Item::Kind::Business: {
            // Checked before the id is taken, so an item without an event uses up no number.
            if (!item.business) break;
            BusinessEvent event = *item.business;
            event.gateway = gateway_;
            event.id = next_.business++;
            batch.business.push_back(std::move(event));
            break;
        }
    }
}

void VisitTracker::Refresh(std::int64_t now_ms, Batch& batch, bool all) {
    now_ms_ = now_ms;
    for (auto& [key, open] : open_) {
        if (!open.dirty) continue;
        // Limits how often a long visit is rewritten. With refresh_ms_ at 10000, a visit batched
        // at 50000 waits at 55000 and is written at 60000. It does not wait if its row is already
        // in this batch or if the caller asks for all; visits that are not dirty are skipped even
        // then.
        if (!all && now_ms - open.batched_ms < refresh_ms_ && in_batch_.count(open.visit.id) == 0) {
            continue;
        }
        Touch(open.visit, batch);
        open.batched_ms = now_ms;
        open.dirty = false;
    }
}

void VisitTracker::CloseAll(std::int64_t now_ms, Batch& batch) {
    for (auto& [key, open] : open_) {
        Visit& visit = open.visit;
        visit.gone_ms = std::max(now_ms, visit.last_seen_ms);
        visit.ended = "stopped";
        // Copies each visit whether dirty or not, since its end has just changed the row.
        Touch(visit, batch);
    }
    open_.clear();
    // Lists antennas of visits that are no longer open, so it is emptied together with open_.
    antennas_.clear();
}

}  // namespace velmora::gateway::history
