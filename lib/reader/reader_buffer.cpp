// The reader-side tag buffer and ISO 18000-6B tags on a reader.
#include <algorithm>
#include <cstring>

#include <velmora.h>

#include "commands/commands.h"
#include "reader/inventory_args.h"
#include "reader/reader_handle.h"
#include "reader/tag_records.h"

using namespace velmora::reader;

namespace {

constexpr int kNoTag = 0xFB;
constexpr std::size_t kUidBytes = 8;

// The 6B memory functions give -1 for "no tag error"; the detail wants the code or none.
void KeepTagError(velmora_reader& reader, int code) {
    // 0xFFFFFFFF is also the default of Failure::tagError, where it stands for no code; a code of
    // 0 is kept as a real one.
    reader.tagError = code >= 0 ? static_cast<std::uint32_t>(code) : 0xFFFFFFFFu;
}

}  // namespace

int velmora_buffer_inventory(velmora_reader* reader, const velmora_inventory_options* options,
                             uint32_t* buffered, uint32_t* seen_this_round) {
    // Declared first and handed to Usable, so whatever it holds is kept until the function
    // returns. When Usable says no, the status it filled in is the caller's answer.
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    if (buffered == nullptr || seen_this_round == nullptr) {
        return Refuse(*reader, VELMORA_ERROR_PARAMETER, "no counts to fill in");
    }
    const velmora_inventory_options o = InventoryOptionsOrDefaults(options);
    if (const char* wrong = CheckInventoryOptions(o); wrong != nullptr) {
        return Refuse(*reader, VELMORA_ERROR_PARAMETER, wrong);
    }
    // The arguments refer to the mask bytes instead of copying them; the merged options are a
    // local that lasts until the command is done.
    const InventoryArgs a = InventoryArgsOf(o, reader->info.scan_time_ms);
    // The counts arrive in locals, so the caller's two variables keep their old values when the
    // command fails.
    unsigned int first = 0;
    unsigned int second = 0;
    const int result = RunCommand(
        *reader,
        [&](unsigned char* address, const velmora::link::ExchangeContext& context, std::uint32_t*) {
            return velmora::commands::InventoryBuffer_G2(
                address, a.q, a.session, a.maskBank, a.maskAddress, a.maskBits, a.maskBytes,
                a.maskFlag, a.tidAddress, a.tidWords, a.tidFlag, a.target, a.antennas, a.scanUnits,
                a.tripleFlag, &first, &second, context);
        });
    const int kind = Conclude(*reader, result, 0x18);
    if (kind == VELMORA_SUCCESS) {
        *buffered = first;
        *seen_this_round = second;
    }
    return kind;
}

int velmora_buffer_read(velmora_reader* reader, velmora_tag* tags, size_t capacity, size_t* count) {
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    // Null tags are accepted with capacity 0, which lets a caller ask only how many records there
    // are.
    if (count == nullptr || (tags == nullptr && capacity != 0)) {
        return Refuse(*reader, VELMORA_ERROR_PARAMETER, "no count or tags");
    }
    *count = 0;
    unsigned int length = 0;
    unsigned int tag_count = 0;
    // The records land in the reader's own tagData, which the 6B inventory below also fills, so
    // they must be parsed before another command runs on this reader.
    const int result = RunCommand(
        *reader,
        [&](unsigned char* address, const velmora::link::ExchangeContext& context, std::uint32_t*) {
            return velmora::commands::ReadBuffer_G2(address, &length, &tag_count, reader->tagData,
                                                    context);
        });
    // The last frame of the train has Status 1.
    const int kind = Conclude(*reader, result == 1 ? 0 : result, 0x72);
    if (kind != VELMORA_SUCCESS) return kind;
    RecordContext context;
    // Taken once, after the command, so it is the time of this read and not of the round that
    // buffered the tag.
    context.timeMs = WallClockMs();
    *count =
        ParseGen2Records(reader->tagData, std::min<std::size_t>(length, sizeof reader->tagData),
                         context, tags, capacity);
    // The count may exceed the capacity: 50 records with room for 20 report 50 and a buffer that
    // is too small, which tells the caller the size to bring.
    return *count > capacity ? VELMORA_ERROR_BUFFER_TOO_SMALL : VELMORA_SUCCESS;
}

int velmora_buffer_count(velmora_reader* reader, uint32_t* count) {
    // No lock has been taken yet at this point, hence RefuseUnlocked with the bare pointer instead
    // of Refuse.
    if (count == nullptr) return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "no count");
    unsigned int value = 0;
    const int status = RunSimple(
        reader, 0x74, [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
            return velmora::commands::GetBufferCnt_G2(address, &value, context);
        });
    // On failure the caller's count is left untouched, unlike velmora_buffer_read, which sets it
    // to 0 before the command.
    if (status == VELMORA_SUCCESS) *count = value;
    return status;
}

int velmora_buffer_clear(velmora_reader* reader) {
    return RunSimple(reader, 0x73,
                     [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
                         return velmora::commands::ClearBuffer_G2(address, context);
                     });
}

int velmora_6b_inventory(velmora_reader* reader, velmora_tag* tags, size_t capacity,
                         size_t* count) {
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    if (count == nullptr || (tags == nullptr && capacity != 0)) {
        return Refuse(*reader, VELMORA_ERROR_PARAMETER, "no count or tags");
    }
    *count = 0;
    // A group select that compares no byte (mask 0) takes every tag.
    unsigned char compare[8] = {};
    // One byte for the whole answer, so all tags of a call get the same antenna mask.
    unsigned char frame_byte = 0;
    unsigned int found = 0;
    // Clears what an earlier command left, over more than the 248 bytes the loop below can read,
    // so old records cannot pass for UIDs.
    std::memset(reader->tagData, 0, 256);
    const int result = RunCommand(
        *reader,
        [&](unsigned char* address, const velmora::link::ExchangeContext& context, std::uint32_t*) {
            return velmora::commands::InventoryMultiple_6B(address, 0, 0, 0, compare, &frame_byte,
                                                           reader->tagData, &found, context);
        });
    // An empty field is a valid outcome of an inventory: the code is concluded as result 0, and
    // the count stays at the 0 set above.
    if (result == kNoTag) return Conclude(*reader, 0, 0x51);
    const int kind = Conclude(*reader, result, 0x51);
    if (kind != VELMORA_SUCCESS) return kind;
    const std::int64_t now = WallClockMs();
    // However many tags the command reports, at most 248 / 8 = 31 UIDs are taken, which keeps the
    // copies inside the cleared part of tagData.
    const std::size_t n = std::min<std::size_t>(found, 248 / kUidBytes);
    // Stops at the smaller of the two limits: 12 tags with capacity 10 fill 10 entries, while the
    // count still says 12 and the return value reports the shortage.
    for (std::size_t i = 0; i < n && i < capacity; ++i) {
        velmora_tag& tag = tags[i];
        std::memset(&tag, 0, sizeof tag);
        tag.protocol = VELMORA_ISO6B;
        tag.flags = VELMORA_TAG_NO_RSSI;  // the multiple inventory's answer carries UIDs only
        tag.id_length = kUidBytes;
        std::memcpy(tag.id, reader->tagData + i * kUidBytes, kUidBytes);
        tag.antenna_mask = frame_byte;
        tag.antenna = SingleAntenna(frame_byte);
        tag.time_ms = now;
    }
    *count = n;
    return n > capacity ? VELMORA_ERROR_BUFFER_TOO_SMALL : VELMORA_SUCCESS;
}

namespace {

// The common path of the 6B commands that address one tag: it checks the reader and the UID, runs
// the operation with a copy of the UID and a place for the tag's error code, then records the
// outcome. The command byte passed in must match the command the operation sends.
template <typename Operation>
int On6bTag(velmora_reader* reader, const uint8_t uid[8], std::uint8_t command,
            Operation&& operation) {
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    if (uid == nullptr) return Refuse(*reader, VELMORA_ERROR_PARAMETER, "no UID");
    unsigned char id[kUidBytes];
    // The command functions are given a writable pointer, so they get a copy and the caller's
    // const UID stays out of their reach.
    std::memcpy(id, uid, kUidBytes);
    // Stays -1 if the command sets no code, and KeepTagError turns that into none.
    int error_code = -1;
    const int result = RunCommand(
        *reader, [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                     std::uint32_t*) { return operation(address, context, id, &error_code); });
    // Must come before Conclude, which is passed no tag code and can only find it in the reader.
    // Storing it on success too replaces the code of an earlier command.
    KeepTagError(*reader, error_code);
    return Conclude(*reader, result, command);
}

}  // namespace

int velmora_6b_read(velmora_reader* reader, const uint8_t uid[8], uint8_t address, uint8_t count,
                    uint8_t* data) {
    if (data == nullptr && count != 0)
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "no data");
    return On6bTag(reader, uid, 0x52,
                   [&](unsigned char* adr, const velmora::link::ExchangeContext& context,
                       unsigned char* id, int* error_code) {
                       // The command writes straight into the caller's memory, so data needs room
                       // for count bytes.
                       return velmora::commands::ReadData_6B(adr, id, address, count, data,
                                                             error_code, context);
                   });
}

int velmora_6b_write(velmora_reader* reader, const uint8_t uid[8], uint8_t address,
                     const uint8_t* data, size_t count) {
    // The limit matches the local array below and also keeps the later cast of count to one byte
    // exact.
    if ((data == nullptr && count != 0) || count > 242) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER,
                              "velmora_6b_write: at most 242 bytes");
    }
    unsigned char bytes[242];
    // With count 0 data may be null, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (count != 0) std::memcpy(bytes, data, count);
    return On6bTag(reader, uid, 0x53,
                   [&](unsigned char* adr, const velmora::link::ExchangeContext& context,
                       unsigned char* id, int* error_code) {
                       // The command needs somewhere to put this number, but it is not passed on
                       // to the caller.
                       unsigned char written = 0;
                       return velmora::commands::WriteData_6B(adr, id, address, bytes,
                                                              static_cast<unsigned char>(count),
                                                              &written, error_code, context);
                   });
}

int velmora_6b_lock(velmora_reader* reader, const uint8_t uid[8], uint8_t address) {
    // No argument check is needed here, since On6bTag tests the reader and the UID and the address
    // may be any byte value.
    return On6bTag(reader, uid, 0x55,
                   [&](unsigned char* adr, const velmora::link::ExchangeContext& context,
                       unsigned char* id, int* error_code) {
                       return velmora::commands::Lock_6B(adr, id, address, error_code, context);
                   });
}

int velmora_6b_is_locked(velmora_reader* reader, const uint8_t uid[8], uint8_t address,
                         int* locked) {
    if (locked == nullptr) return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "no result");
    unsigned char state = 0;
    const int status = On6bTag(
        reader, uid, 0x54,
        [&](unsigned char* adr, const velmora::link::ExchangeContext& context, unsigned char* id,
            int* error_code) {
            return velmora::commands::CheckLock_6B(adr, id, address, &state, error_code, context);
        });
    // Any state other than 0 is reported as 1. On failure locked is not written, so the caller has
    // to look at the returned kind first.
    if (status == VELMORA_SUCCESS) *locked = state != 0 ? 1 : 0;
    return status;
}
