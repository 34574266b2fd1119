/*
 * Stores the latest state of each tag under its reader and EPC, and answers queries with copies.
 * Watch events enter through Apply, which creates or refreshes one record and holds that reader's
 * map to the capacity; MarkAllGone only clears presence flags, so the records stay queryable.
 * PerReader and Merged walk the same maps and pass what they find through Matches. Nothing here
 * locks, so calls from several threads need a lock held by the caller.
 */
#include "gateway/tag_table.h"

#include <algorithm>
#include <set>

namespace velmora::gateway {
namespace {

// The identity part of a filter: GTIN, company prefix, scheme (a name as "sgtin-96" or a
// family as "sgtin") and pure identity URI prefix. A record without an identity matches no
// identity filter.
bool MatchesIdentity(const TagRecord& record, const TagFilter& filter) {
    // Without any identity condition the record passes here, before the null test below could
    // reject a tag that has no identity.
    if (filter.gtin.empty() && filter.company_prefix.empty() && filter.scheme.empty() &&
        filter.pure_uri_prefix.empty()) {
        return true;
    }
    const TagIdentity* identity = record.identity.get();
    if (identity == nullptr) return false;
    if (!filter.gtin.empty() && identity->gtin != filter.gtin) return false;
    if (!filter.company_prefix.empty() && identity->company_prefix != filter.company_prefix) {
        return false;
    }
    // The added dash limits a family name to whole names: "sgtin" compares six characters against
    // "sgtin-" and so accepts "sgtin-96", but not a scheme that merely begins with the same
    // letters. A full name such as "sgtin-96" passes by equality.
    if (!filter.scheme.empty() && identity->scheme != filter.scheme &&
        identity->scheme.compare(0, filter.scheme.size() + 1, filter.scheme + "-") != 0) {
        return false;
    }
    return identity->pure_uri.compare(0, filter.pure_uri_prefix.size(), filter.pure_uri_prefix) ==
           0;
}

}  // namespace

// filter.reader is not tested here; PerReader and Merged each apply it in their own way.
bool Matches(const TagRecord& record, const TagFilter& filter) {
    if (filter.present_only && !record.present) return false;
    // compare clips to the EPC's length, so an EPC shorter than the prefix fails to match instead
    // of throwing. An empty prefix matches every EPC.
    if (record.epc.compare(0, filter.epc_prefix.size(), filter.epc_prefix) != 0) return false;
    if (filter.seen_since_ms && record.last_seen_ms < *filter.seen_since_ms) return false;
    return MatchesIdentity(record, filter);
}

// The event must carry a tag, since its EPC is the key. The returned reference survives rehashing
// but not the record's eviction by a later Apply.
const TagRecord& TagTable::Apply(const std::string& reader, const WatchEvent& event) {
    auto& records = readers_[reader];
    auto [it, inserted] = records.try_emplace(event.tag.epc);
    TagRecord& record = it->second;
    if (inserted) {
        record.epc = event.tag.epc;
        record.reader = reader;
        // Decoded once, at insertion, because a record's EPC never changes afterwards.
        if (identities_) record.identity = DecodeIdentity(record.epc);
    }
    // The entry's values replace the record's, count included; adding them up here would count
    // reads twice.
    record.first_seen_ms = event.entry.first_seen_ms;
    record.last_seen_ms = event.entry.last_seen_ms;
    record.count = event.entry.count;
    record.peak_rssi = event.entry.peak_rssi;
    record.antennas = event.entry.antennas;
    record.present = event.type != WatchEvent::Type::Gone;
    // A Gone event leaves rssi and antenna as the last read set them.
    if (event.type != WatchEvent::Type::Gone) {
        record.rssi = event.tag.rssi;
        record.antenna = event.tag.antenna;
    }
    if (inserted && records.size() > capacity_) {
        const std::string epc = record.epc;
        Evict(records);
        return records.at(epc);
    }
    return record;
}

// The map must not be empty, as erasing end() is undefined.
void TagTable::Evict(std::unordered_map<std::string, TagRecord>& records) {
    // The record gone longest (or, when every tag is present, the one seen longest ago).
    auto oldest = records.end();
    for (auto it = records.begin(); it != records.end(); ++it) {
        // false sorts before true, so a gone record last seen at 900 is dropped before a present
        // one last seen at 100.
        if (oldest == records.end() ||
            std::make_pair(it->second.present, it->second.last_seen_ms) <
                std::make_pair(oldest->second.present, oldest->second.last_seen_ms)) {
            oldest = it;
        }
    }
    records.erase(oldest);
}

// The copies returned already have present cleared. Records gone earlier are skipped, so a second
// call returns nothing.
std::vector<TagRecord> TagTable::MarkAllGone(const std::string& reader) {
    std::vector<TagRecord> changed;
    const auto found = readers_.find(reader);
    if (found == readers_.end()) return changed;
    for (auto& [epc, record] : found->second) {
        if (!record.present) continue;
        record.present = false;
        changed.push_back(record);
    }
    return changed;
}

std::vector<TagRecord> TagTable::PerReader(const TagFilter& filter) const {
    std::vector<TagRecord> out;
    for (const auto& [name, records] : readers_) {
        if (!filter.reader.empty() && name != filter.reader) continue;
        for (const auto& [epc, record] : records) {
            if (Matches(record, filter)) out.push_back(record);
        }
    }
    // Hash map order is arbitrary; EPC and reader together are unique, which makes this order
    // fully determined.
    std::sort(out.begin(), out.end(), [](const TagRecord& a, const TagRecord& b) {
        return std::tie(a.epc, a.reader) < std::tie(b.epc, b.reader);
    });
    return out;
}

// With a reader in the filter: the tags that reader has a record of (present or gone), each
// merged over every reader.
std::vector<TagRecord> TagTable::Merged(const TagFilter& filter) const {
    std::map<std::string, TagRecord> merged;
    std::set<std::string> of_reader;  // EPCs the filter's reader has a record of
    // Every reader is merged even when the filter names one, which only selects EPCs afterwards.
    for (const auto& [name, records] : readers_) {
        for (const auto& [epc, record] : records) {
            if (name == filter.reader) of_reader.insert(epc);
            auto [it, inserted] = merged.try_emplace(epc, record);
            TagRecord& into = it->second;
            if (inserted) {
                into.readers.clear();
            } else {
                // With reader A at first 100, last 500, count 3 and reader B at first 50, last
                // 400, count 2, the result has first 50, last 500, count 5 and A's rssi and
                // antennas.
                into.first_seen_ms = std::min(into.first_seen_ms, record.first_seen_ms);
                into.count += record.count;
                into.peak_rssi = std::max(into.peak_rssi, record.peak_rssi);
                into.present = into.present || record.present;
                // On equal times the reader earlier in name order is kept.
                if (record.last_seen_ms > into.last_seen_ms) {
                    into.last_seen_ms = record.last_seen_ms;
                    into.reader = record.reader;
                    into.rssi = record.rssi;
                    into.antenna = record.antenna;
                    into.antennas = record.antennas;
                }
            }
            if (record.present) into.readers.push_back(name);
        }
    }
    std::vector<TagRecord> out;
    for (auto& [epc, record] : merged) {
        // Filtering waits until the merge is complete: present_only passes a tag that any reader
        // still has, and seen_since_ms tests the latest sighting of all readers.
        if (!Matches(record, filter)) continue;
        if (!filter.reader.empty() && of_reader.count(epc) == 0) continue;
        out.push_back(std::move(record));
    }
    return out;
}

std::optional<TagRecord> TagTable::Find(const std::string& reader, const std::string& epc) const {
    const auto found = readers_.find(reader);
    if (found == readers_.end()) return std::nullopt;
    const auto record = found->second.find(epc);
    if (record == found->second.end()) return std::nullopt;
    return record->second;
}

std::size_t TagTable::Present(const std::string& reader) const {
    const auto found = readers_.find(reader);
    if (found == readers_.end()) return 0;
    return static_cast<std::size_t>(
        std::count_if(found->second.begin(), found->second.end(),
                      [](const auto& entry) { return entry.second.present; }));
}

}  // namespace velmora::gateway
