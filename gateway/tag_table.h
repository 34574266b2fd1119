// The gateway's tag table: one record per tag and reader, as the readers' watches report
// them, and the merged view across readers (one record per EPC).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gateway/reader_port.h"
#include "gateway/tag_identity.h"

namespace velmora::gateway {

struct TagRecord {
    std::string epc;
    std::string reader;                // merged: the reader that saw it last
    std::vector<std::string> readers;  // merged: every reader that has it present
    std::int64_t first_seen_ms = 0;
    std::int64_t last_seen_ms = 0;
    std::uint64_t count = 0;
    int rssi = 0;  // of the latest read
    int peak_rssi = 0;
    int antenna = 0;  // of the latest read
    std::uint32_t antennas = 0;
    bool present = true;
    std::shared_ptr<const TagIdentity> identity;  // null: not a GS1 EPC, or identities off
};

struct TagFilter {
    std::string epc_prefix;                     // upper-case hex
    std::string reader;                         // "" every reader
    std::optional<std::int64_t> seen_since_ms;  // last seen at or after
    bool present_only = false;
    // The identity's (tag_identity.h); "" each: no condition.
    std::string gtin;
    std::string company_prefix;
    std::string scheme;
    std::string pure_uri_prefix;
};

class TagTable {
  public:
    // At most `capacity` records per reader; past it the longest-gone record is forgotten.
    // `identities`: decode each new tag's EPC (tag_identity.h).
    explicit TagTable(std::size_t capacity, bool identities = true)
        : capacity_(capacity), identities_(identities) {}

    // Applies a tag event of `reader`'s watch; returns the record after it.
    const TagRecord& Apply(const std::string& reader, const WatchEvent& event);
    // Every present record of a reader is gone (its watch stopped); returns those records.
    std::vector<TagRecord> MarkAllGone(const std::string& reader);

    std::vector<TagRecord> PerReader(const TagFilter& filter) const;
    std::vector<TagRecord> Merged(const TagFilter& filter) const;
    std::optional<TagRecord> Find(const std::string& reader, const std::string& epc) const;
    std::size_t Present(const std::string& reader) const;

  private:
    void Evict(std::unordered_map<std::string, TagRecord>& records);

    std::size_t capacity_;
    bool identities_;
    std::map<std::string, std::unordered_map<std::string, TagRecord>> readers_;
};

bool Matches(const TagRecord& record, const TagFilter& filter);

}  // namespace velmora::gateway
