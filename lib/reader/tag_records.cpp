#include "reader/tag_records.h"

#include "gen2/inventory_walk.h"
#include "link/exchange_state.h"
#include "link/result_codes.h"
#include "link/transaction.h"

#include <cstring>

#include "codecs/frame/crc.h"

namespace velmora::reader {
namespace {

constexpr std::uint8_t kActiveModeCommand = 0xEE;
constexpr std::size_t kTagInfoFixed = 12;  // the bytes before the ID

bool IntactFrameAt(const std::uint8_t* bytes, std::size_t length, std::size_t at) {
    const std::size_t frame_length = static_cast<std::size_t>(bytes[at]) + 1;
    return bytes[at] >= 4 && at + frame_length <= length && bytes[at + 2] == kActiveModeCommand &&
           link::FrameCrcIntact(bytes + at, frame_length);
}

bool IntactFrameFrom(const std::uint8_t* bytes, std::size_t length, std::size_t from) {
    for (std::size_t at = from; at < length; ++at) {
        if (IntactFrameAt(bytes, length, at)) return true;
    }
    return false;
}

}  // namespace

std::uint8_t SingleAntenna(std::uint8_t mask) noexcept {
    if (mask == 0 || (mask & (mask - 1)) != 0) return 0;
    std::uint8_t number = 1;
    while ((mask & 1) == 0) {
        mask = static_cast<std::uint8_t>(mask >> 1);
        ++number;
    }
    return number;
}

std::size_t InventoryFrameBytes(const std::uint8_t* answer, std::size_t count,
                                std::size_t tag_data_length, FrameByte* out,
                                std::size_t capacity) noexcept {
    // Len, Adr, reCmd, Status, frame byte, tag count, tag data (Len - 7 bytes), CRC.
    constexpr std::size_t kFrameByte = 4;
    constexpr std::size_t kAroundTagData = 7;
    std::size_t frames = 0;
    std::size_t joined = 0;
    std::size_t at = 0;
    while (joined < tag_data_length && frames < capacity && at + kFrameByte < count) {
        const std::size_t len = answer[at];
        if (len < kAroundTagData || at + len + 1 > count) break;  // no whole data frame
        joined += len - kAroundTagData;
        out[frames++] = FrameByte{joined, answer[at + kFrameByte]};
        at += len + 1;
    }
    return frames;
}

std::size_t ParseGen2Records(const std::uint8_t* data, std::size_t length,
                             const RecordContext& context, velmora_tag* tags,
                             std::size_t capacity) noexcept {
    std::size_t found = 0;
    std::size_t at = 0;
    std::size_t frame = 0;
    while (at < length) {
        while (frame < context.frameCount && context.frames[frame].end <= at)
            ++frame;
        const std::uint8_t mask =
            frame < context.frameCount ? context.frames[frame].byte : context.antennaMask;
        const std::size_t id_length = data[at];
        if (at + 1 + id_length + 1 > length) break;  // runs past the end
        if (found < capacity && tags != nullptr) {
            velmora_tag& tag = tags[found];
            std::memset(&tag, 0, sizeof tag);
            tag.protocol = VELMORA_GEN2;
            tag.flags = context.idIsTid ? VELMORA_TAG_ID_IS_TID : 0;
            tag.id_length = static_cast<std::uint8_t>(id_length);
            std::memcpy(tag.id, data + at + 1, id_length);
            tag.rssi = data[at + 1 + id_length];
            tag.antenna_mask = mask;
            tag.antenna = SingleAntenna(mask);
            tag.time_ms = context.timeMs;
        }
        ++found;
        at += id_length + 2;
    }
    return found;
}

bool AssignFrameAntennas(const std::uint8_t* bytes, std::size_t length, std::uint8_t code,
                         velmora_tag* tags, std::size_t count) noexcept {
    using velmora::gen2::kInventoryFrameByte;
    using velmora::gen2::kInventoryFrames;
    if (bytes == nullptr || (tags == nullptr && count != 0)) return false;
    // First pass: every record's frame byte, up to `count` of them.
    std::uint8_t antennas[velmora::link::kRxBufferSize / 3];
    std::size_t found = 0;
    std::size_t offset = 0;
    while (offset < length) {
        const std::uint8_t* frame = bytes + offset;
        const std::size_t rest = length - offset;
        if (rest <= velmora::link::frame::kStatus) break;
        const std::size_t size = std::size_t{frame[velmora::link::frame::kLen]} + 1;
        if (size > rest || velmora::link::CheckFrame(frame, size, code) != velmora::link::kOk ||
            !kInventoryFrames.isDataFrame(frame[velmora::link::frame::kStatus]) ||
            size < kInventoryFrames.tagDataStart + 2) {
            break;
        }
        const std::size_t end = size - 2;
        for (std::size_t at = kInventoryFrames.tagDataStart; at < end;) {
            const std::size_t id_length = frame[at];
            if (at + 1 + id_length + 1 > end) break;
            if (found == count || found == sizeof antennas) return false;
            antennas[found++] = frame[kInventoryFrameByte];
            at += id_length + 2;
        }
        offset += size;
    }
    if (found != count) return false;
    for (std::size_t i = 0; i < count; ++i)
        tags[i].antenna = SingleAntenna(antennas[i]);
    return true;
}

bool ParseTagInfoRecord(const std::uint8_t* data, std::size_t length, std::int64_t time_ms,
                        velmora_active_record* record, std::size_t* used) noexcept {
    if (length < kTagInfoFixed) return false;
    const std::size_t id_length = data[11];
    if (kTagInfoFixed + id_length > length) return false;
    std::memset(record, 0, sizeof *record);
    velmora_tag& tag = record->tag;
    tag.protocol = data[0] == 2 ? VELMORA_ISO6B : VELMORA_GEN2;
    tag.antenna = data[1];
    tag.antenna_mask =
        static_cast<std::uint8_t>(data[1] >= 1 && data[1] <= 8 ? 1u << (data[1] - 1) : 0u);
    tag.rssi = data[8];
    tag.id_length = static_cast<std::uint8_t>(id_length);
    std::memcpy(tag.id, data + kTagInfoFixed, id_length);
    tag.time_ms = time_ms;
    record->seen = {2000 + data[2], data[3], data[4], data[5], data[6], data[7]};
    record->read_count = static_cast<std::uint32_t>((data[9] << 8) | data[10]);
    *used = kTagInfoFixed + id_length;
    return true;
}

std::size_t ParseActiveFrames(const std::uint8_t* bytes, std::size_t length, std::int64_t time_ms,
                              velmora_active_record* records, std::size_t capacity,
                              std::size_t* consumed) noexcept {
    std::size_t found = 0;
    std::size_t at = 0;
    *consumed = length;
    while (at < length) {
        const std::size_t frame_length = static_cast<std::size_t>(bytes[at]) + 1;
        if (bytes[at] >= 4 && at + frame_length > length) {
            // Perhaps a frame whose rest has not come yet; but when an intact frame starts
            // further on, this byte was garbage.
            if (!IntactFrameFrom(bytes, length, at + 1)) {
                *consumed = at;
                break;
            }
            ++at;
            continue;
        }
        if (!IntactFrameAt(bytes, length, at)) {
            ++at;  // not a frame start: look one byte further on
            continue;
        }
        velmora_active_record record;
        std::size_t used = 0;
        if (bytes[at + 3] == 0 &&
            ParseTagInfoRecord(bytes + at + 4, frame_length - 6, time_ms, &record, &used)) {
            if (found < capacity && records != nullptr) records[found] = record;
            ++found;
        }
        at += frame_length;
    }
    return found;
}

}  // namespace velmora::reader
