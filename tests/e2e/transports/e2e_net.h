// Helpers of the end-to-end link tests: the library's calls the tests make most, over a
// SimLink.
#pragma once

#include <velmora.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <vector>

#include "tests/support/sim/sim_link.h"

namespace velmora::testing::e2e {

using Bytes = std::vector<std::uint8_t>;
constexpr unsigned char kAllAntennas = 0xFF;
constexpr unsigned char kUserBank = 3;
inline const unsigned char kNoPassword[4] = {0, 0, 0, 0};

inline Bytes EpcOf(sim::SimulatedReader& reader, std::size_t tag) {
    return reader.WithState([&](sim::ReaderState& s) { return s.field.gen2.at(tag).Epc(); });
}

// Inventory_G2 on every antenna: its result, and the IDs of the records (length, ID, RSSI).
struct InventoryResult {
    int result = -1;
    unsigned int count = 0;
    // A multiset keeps duplicates: an ID reported twice in one inventory stays in twice, so a
    // comparison with the expected IDs notices it.
    std::multiset<Bytes> ids;
};
inline InventoryResult Inventory(unsigned char address, int handle) {
    InventoryResult out;
    static unsigned char tag_data[6000];
    unsigned char frame_byte = 0;
    unsigned int length = 0;
    out.result = Inventory_G2(&address, 4, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, kAllAntennas,
                              10, 1, tag_data, &frame_byte, &length, &out.count, handle);
    // Each record is a length byte L, L ID bytes and one RSSI byte, so the step is L + 2: a
    // 12-byte EPC at 0 puts the next record at 14. A length of 0 leaves the set empty. The IDs are
    // copied out here because the static buffer is reused by the next call.
    for (unsigned int at = 0; at + 1 < length; at += tag_data[at] + 2u)
        out.ids.emplace(tag_data + at + 1, tag_data + at + 1 + tag_data[at]);
    return out;
}

inline int SerialNumber(unsigned char address, int handle, unsigned int* serial) {
    return GetSeriaNo(&address, serial, handle);
}

inline int Identify(unsigned char address, int handle, unsigned char* scan_time = nullptr) {
    unsigned short version = 0;
    unsigned char b[11] = {};
    const int result = GetReaderInformation(&address, &version, &b[2], &b[3], &b[4], &b[5], &b[6],
                                            &b[7], &b[8], &b[9], &b[10], &b[0], handle);
    // Copied whatever the result was; `b` starts zeroed, so after a failed call that wrote nothing
    // the caller gets 0.
    if (scan_time != nullptr) *scan_time = b[7];
    return result;
}

// Counts on the steady clock, so changes to the wall clock do not disturb a wait; fractions of a
// millisecond are cut off.
inline long MsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
}

}  // namespace velmora::testing::e2e
