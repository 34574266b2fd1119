/*
 * Merges tag reads into entries and turns them into one report message. Add folds a read into a
 * map entry whose key depends on the current selector, while order_ remembers the order in which
 * keys first came. AddAccess queues finished elements beside them under the same size limit.
 * TakeReport renders the entries through TagData with that selector, appends the queued elements
 * and empties the buffer.
 */
#include "llrp/report_buffer.h"

#include <algorithm>

#include "codecs/llrp/protocol.h"

namespace velmora::llrp {
namespace {

Element Tv(std::uint16_t type, std::string_view field, std::uint64_t value) {
    Element element(type);
    element.Set(field, value);
    return element;
}

}  // namespace

void ReportBuffer::Select(const Element& selector) {
    // The stored keys were built with the current selector. Changing it while entries are held
    // would mix keys of two shapes.
    if (entries_.empty()) selector_ = selector;
}

void ReportBuffer::Add(const TagRead& tag, const SeenIn& where) {
    const auto wants = [&](const char* flag) { return selector_.Flag(flag); };
    // A field the report leaves out is 0 in the key, so reads that differ just there merge. With
    // EnableAntennaID off, one EPC read at antennas 1 and 2 gives one entry with count 2; with it
    // on, two entries.
    Key key{tag.epc, wants("EnableAntennaID") ? tag.antenna : 0,
            wants("EnableSpecIndex") ? where.spec_index : 0,
            wants("EnableInventoryParameterSpecID") ? where.inventory_spec : 0,
            wants("EnableROSpecID") ? where.rospec : 0};
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        // The limit applies to new keys; a tag already held is still updated when the buffer is
        // full.
        if (size() >= kMaxEntries) {
            ++dropped_;
            return;
        }
        // The count starts at 0 because the shared lines below count this first read too.
        found = entries_.emplace(key, Entry{tag, where, where.utc_us, 0, tag.rssi_dbm}).first;
        order_.push_back(key);
    }
    Entry& entry = found->second;
    entry.tag.pc = tag.pc;
    entry.last_us = where.utc_us;
    ++entry.count;
    entry.peak_rssi = std::max(entry.peak_rssi, tag.rssi_dbm);
}

void ReportBuffer::AddAccess(Element tag_report_data) {
    if (size() >= kMaxEntries) {
        ++dropped_;
        return;
    }
    accessed_.push_back(std::move(tag_report_data));
}

Element ReportBuffer::TagData(const Element& selector, const TagRead& tag, const SeenIn& where,
                              std::uint64_t last_us, std::uint32_t count, int peak_rssi) {
    Element data(par::TagReportData);
    if (tag.epc.size() == 12) {
        data.Add(Element(par::EPC96).SetBytes("EPC", tag.epc));
    } else {
        data.Add(Element(par::EPCData).SetBytes("EPC", tag.epc));
    }
    const auto wants = [&](const char* flag) { return selector.Flag(flag); };
    if (wants("EnableROSpecID")) data.Add(Tv(par::ROSpecID, "ROSpecID", where.rospec));
    if (wants("EnableSpecIndex")) data.Add(Tv(par::SpecIndex, "SpecIndex", where.spec_index));
    if (wants("EnableInventoryParameterSpecID")) {
        data.Add(
            Tv(par::InventoryParameterSpecID, "InventoryParameterSpecID", where.inventory_spec));
    }
    if (wants("EnableAntennaID")) data.Add(Tv(par::AntennaID, "AntennaID", tag.antenna));
    if (wants("EnablePeakRSSI")) {
        // The signed dBm value travels as its two's complement byte: -60 becomes 196 (0xC4).
        data.Add(Tv(par::PeakRSSI, "PeakRSSI",
                    static_cast<std::uint8_t>(std::clamp(peak_rssi, -128, 127))));
    }
    // ChannelIndex: the reader does not say on which channel it heard a tag, so none is sent.
    if (wants("EnableFirstSeenTimestamp"))
        data.Add(Tv(par::FirstSeenTimestampUTC, "Microseconds", where.utc_us));
    if (wants("EnableLastSeenTimestamp"))
        data.Add(Tv(par::LastSeenTimestampUTC, "Microseconds", last_us));
    // The count saturates instead of wrapping: 70000 is sent as 65535.
    if (wants("EnableTagSeenCount"))
        data.Add(Tv(par::TagSeenCount, "TagCount", std::min<std::uint32_t>(count, 0xFFFF)));
    for (const Element* memory : selector.All(par::C1G2EPCMemorySelector)) {
        // The stored CRC is not part of what the reader reports; the PC is.
        if (memory->Flag("EnablePCBits")) data.Add(Tv(par::C1G2PC, "PC_Bits", tag.pc));
    }
    return data;
}

Element ReportBuffer::TakeReport() {
    Element report = Element::Message(msg::ROAccessReport);
    // The map sorts by key, so order_ restores first-seen order. Both are filled and cleared
    // together, which is why at() finds every key.
    for (const Key& key : order_) {
        const Entry& entry = entries_.at(key);
        report.Add(TagData(selector_, entry.tag, entry.first, entry.last_us, entry.count,
                           entry.peak_rssi));
    }
    for (Element& accessed : accessed_)
        report.Add(std::move(accessed));
    Clear();
    return report;
}

void ReportBuffer::Clear() {
    entries_.clear();
    order_.clear();
    accessed_.clear();
}

}  // namespace velmora::llrp
