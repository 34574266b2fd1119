/*
 * Splits inventory answers into IDs, using each record's length byte or a fixed 8-byte step.
 */
#include "support/gen2_records.h"

namespace velmora::tool {

std::vector<Gen2Read> DecodeGen2Records(const std::uint8_t* data, std::size_t length) {
    std::vector<Gen2Read> reads;
    std::size_t at = 0;
    while (at < length) {
        const std::size_t id_length = data[at];
        // A 12-byte ID takes 14 bytes: length, ID and RSSI.
        if (at + 1 + id_length + 1 > length) break;
        Gen2Read read;
        read.id.assign(data + at + 1, data + at + 1 + id_length);
        read.rssi = data[at + 1 + id_length];
        reads.push_back(std::move(read));
        at += id_length + 2;
    }
    return reads;
}

// count is in UIDs, so data must hold 8 * count bytes.
std::vector<Bytes> DecodeUids(const std::uint8_t* data, std::size_t count) {
    std::vector<Bytes> uids;
    for (std::size_t i = 0; i < count; ++i)
        uids.emplace_back(data + i * 8, data + i * 8 + 8);
    return uids;
}

}  // namespace velmora::tool
