// The tags seen since the last report, one entry per tag (and per antenna, SpecIndex or
// InventoryParameterSpec when the report carries those), with first and last seen, count
// and peak RSSI; turned into TagReportData with the fields the TagReportContentSelector
// asks for. Bounded: beyond kMaxEntries entries (tags and access results together), new
// ones are counted as dropped, not stored.
#pragma once

#include <map>
#include <tuple>
#include <vector>

#include "codecs/llrp/element.h"
#include "codecs/llrp/protocol.h"
#include "llrp/reader_port.h"

namespace velmora::llrp {

struct SeenIn {
    std::uint32_t rospec = 0;
    std::uint16_t spec_index = 0;  // 1-based
    std::uint16_t inventory_spec = 0;
    std::uint64_t utc_us = 0;
};

class ReportBuffer {
  public:
    static constexpr std::size_t kMaxEntries = 10000;

    // Which fields the entries carry; set when a ROSpec starts (an empty buffer keeps it).
    void Select(const Element& selector);
    void Add(const TagRead& tag, const SeenIn& where);
    // A TagReportData with access results, reported as it is.
    void AddAccess(Element tag_report_data);

    std::size_t size() const { return entries_.size() + accessed_.size(); }
    std::size_t dropped() const { return dropped_; }
    // An RO_ACCESS_REPORT with everything buffered; the buffer is empty afterwards.
    Element TakeReport();
    void Clear();

    // A TagReportData for one read, with the fields of `selector`.
    static Element TagData(const Element& selector, const TagRead& tag, const SeenIn& where,
                           std::uint64_t last_us, std::uint32_t count, int peak_rssi);

  private:
    struct Entry {
        TagRead tag;
        SeenIn first;
        std::uint64_t last_us = 0;
        std::uint32_t count = 0;
        int peak_rssi = -128;
    };
    using Key = std::tuple<std::vector<std::uint8_t>, std::uint16_t, std::uint16_t, std::uint16_t,
                           std::uint32_t>;

    Element selector_{par::TagReportContentSelector};
    std::map<Key, Entry> entries_;
    std::vector<Key> order_;  // first seen first
    std::vector<Element> accessed_;
    std::size_t dropped_ = 0;
};

}  // namespace velmora::llrp
