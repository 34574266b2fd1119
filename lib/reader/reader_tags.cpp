// Gen2 inventories and tag access on a reader, through the C interface's Gen2 functions.
#include <algorithm>
#include <cstring>

#include <velmora.h>

#include "commands/commands.h"
#include "reader/inventory_args.h"
#include "reader/reader_handle.h"
#include "reader/selector.h"
#include "reader/tag_call.h"
#include "reader/tag_records.h"

using namespace velmora::reader;

namespace {

constexpr std::uint8_t kInventoryCmd = 0x01;
constexpr std::uint8_t kFastInventoryCmd = 0x00;

// A final inventory Status: 1 done, 2 scan time used up, 3/4 more to come (a train cut
// short); no tag (0xFB) is an empty round.
bool InventoryDone(int result) {
    // Other results, negative ones included, are treated as failures by velmora_inventory.
    return result == 0 || (result >= 1 && result <= 4) || result == 0xFB;
}

}  // namespace

// Runs one inventory round. The command leaves its records in reader->tagData and the received
// frames in reader->exchange; the records are then parsed into tags and matched with the antenna
// of their frame. Both buffers belong to the reader and are reused by later calls, so the lock is
// held from start to end.
int velmora_inventory(velmora_reader* reader, const velmora_inventory_options* options,
                      velmora_tag* tags, size_t capacity, size_t* count) {
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    if (count == nullptr || (tags == nullptr && capacity != 0)) {
        return Refuse(*reader, VELMORA_ERROR_PARAMETER, "velmora_inventory: no count or tags");
    }
    *count = 0;
    const velmora_inventory_options o = InventoryOptionsOrDefaults(options);
    if (const char* wrong = CheckInventoryOptions(o); wrong != nullptr) {
        return Refuse(*reader, VELMORA_ERROR_PARAMETER, wrong);
    }
    // Takes the scan time stored in reader->info, which velmora_set_scan_time updates.
    const InventoryArgs a = InventoryArgsOf(o, reader->info.scan_time_ms);
    unsigned char frame_byte = 0;
    unsigned int length = 0;
    unsigned int tag_count = 0;
    const int result = RunCommand(
        *reader,
        [&](unsigned char* address, const velmora::link::ExchangeContext& context, std::uint32_t*) {
            if (o.fast) {
                // Fast_EPC_Inventory_G2 has no separate antenna argument: the antennas go in
                // through frame_byte, which the call can then overwrite. Inventory_G2 takes them
                // on their own and uses frame_byte just to hand the byte back. The fast call has
                // no mask or TID arguments either.
                frame_byte = a.antennas;
                return velmora::commands::Fast_EPC_Inventory_G2(
                    address, a.q, a.session, a.target, a.scanUnits, &frame_byte, reader->tagData,
                    &length, &tag_count, context);
            }
            return velmora::commands::Inventory_G2(
                address, a.q, a.session, a.maskBank, a.maskAddress, a.maskBits, a.maskBytes,
                a.maskFlag, a.tidAddress, a.tidWords, a.tidFlag, a.target, a.antennas, a.scanUnits,
                a.tripleFlag, reader->tagData, &frame_byte, &length, &tag_count, context);
        });
    if (!InventoryDone(result)) {
        return Conclude(*reader, result, o.fast ? kFastInventoryCmd : kInventoryCmd);
    }
    // A Status such as 1 or 0xFB is a normal end here, so the call is concluded with 0 and not
    // with result, which could be recorded as a failure.
    Conclude(*reader, 0, 0);
    // Each record takes its own frame's byte: a round over antennas 1 and 2 answers with
    // antenna 1's frames, then antenna 2's.
    FrameByte frames[kMaxAnswerFrames];
    RecordContext context;
    context.antennaMask = frame_byte;
    context.idIsTid = o.tid_words > 0;
    context.timeMs = WallClockMs();
    context.frames = frames;
    // rxLength is signed, so it is held between 0 and the size of rx before it becomes an unsigned
    // length. context keeps a pointer to frames, which must therefore outlive the parsing below.
    context.frameCount =
        InventoryFrameBytes(reader->exchange.rx,
                            static_cast<std::size_t>(std::clamp<std::int32_t>(
                                reader->exchange.rxLength, 0, sizeof reader->exchange.rx)),
                            length, frames, kMaxAnswerFrames);
    // found also counts records beyond capacity; that is how *count and the return value can
    // report a buffer that is too short.
    const std::size_t found =
        ParseGen2Records(reader->tagData, std::min<std::size_t>(length, sizeof reader->tagData),
                         context, tags, capacity);
    // The frame byte handed back is the last frame's; each record takes its own frame's.
    if (!o.fast && found <= capacity && reader->exchange.rxLength > 0) {
        // Skipped when found exceeds capacity, because the call is given found as the number of
        // entries in tags and the array has no more than capacity. An rxLength of 0 or less means
        // there are no frames to go through.
        AssignFrameAntennas(reader->exchange.rx,
                            std::min<std::size_t>(std::size_t(reader->exchange.rxLength),
                                                  sizeof reader->exchange.rx),
                            kInventoryCmd, tags, found);
    }
    *count = found;
    return found > capacity ? VELMORA_ERROR_BUFFER_TOO_SMALL : VELMORA_SUCCESS;
}

// Reads one tag with its own command, whose success result is 1. Finding no tag is an error here,
// unlike in velmora_inventory, where an empty round is a success.
int velmora_inventory_single(velmora_reader* reader, velmora_tag* tag) {
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    if (tag == nullptr) return Refuse(*reader, VELMORA_ERROR_PARAMETER, "no tag to fill in");
    unsigned int tag_count = 0;
    // tagData may still hold an earlier command's records; clearing the start keeps old bytes from
    // being parsed as part of a short answer.
    std::memset(reader->tagData, 0, 256);
    const int result = RunCommand(
        *reader,
        [&](unsigned char* address, const velmora::link::ExchangeContext& context, std::uint32_t*) {
            return velmora::commands::SingleTagInventory_G2(address, reader->tagData, nullptr,
                                                            &tag_count, context);
        });
    // A result of 0 brought no tag, but passing it on would count as success, so it is turned into
    // 0xFB, the no-tag Status.
    if (result != 1) return Conclude(*reader, result == 0 ? 0xFB : result, 0x0F);
    Conclude(*reader, 0, 0);
    // The answer's Data after the count: Len - 6 bytes of records.
    const std::size_t length = reader->exchange.rx[0] >= 6 ? reader->exchange.rx[0] - 6u : 0u;
    RecordContext context;
    context.timeMs = WallClockMs();
    // An answer that claims a tag but yields no record is reported as no tag.
    if (ParseGen2Records(reader->tagData, length, context, tag, 1) == 0) {
        return Conclude(*reader, 0xFB, 0x0F);
    }
    return VELMORA_SUCCESS;
}

namespace {

// An answer's Len byte covers at most 125 words (250 bytes) behind Adr, reCmd, Status and CRC.
constexpr std::uint32_t kMaxReadWords = 125;

bool ValidBank(int bank) {
    return bank >= VELMORA_BANK_RESERVED && bank <= VELMORA_BANK_USER;
}

}  // namespace

// Reads words from the selected tag. RunOnTag supplies the Gen2Target and password bytes the
// lambda passes on; the words land in a local buffer first, and only what fits is copied to data.
int velmora_read(velmora_reader* reader, const velmora_selector* tag, int bank,
                 uint32_t word_address, uint32_t word_count, uint32_t password, uint8_t* data,
                 size_t capacity, size_t* length) {
    // Recording the refusal needs reader->mutex, so the check runs only with a reader, and a null
    // one is left to RunOnTag. That is why length can still be null after this block and is tested
    // again.
    if (reader != nullptr &&
        (!ValidBank(bank) || word_count > kMaxReadWords || word_address > 0xFFFF ||
         length == nullptr || (data == nullptr && capacity != 0))) {
        const ReaderLock lock(reader->mutex);
        return Refuse(*reader, VELMORA_ERROR_PARAMETER,
                      "velmora_read: bank 0-3, at most 125 words, word address 0-65535");
    }
    if (length != nullptr) *length = 0;
    // 125 words make 250 bytes, so the largest answer fits.
    std::uint8_t words[256];
    // An address up to 255 fits the single byte of command 0x02; from 256 on, command 0x15 takes
    // two bytes, high byte first: 300 is sent as 0x01, 0x2C. The code given here and the function
    // called in the lambda rest on the same test and must change together.
    const int status =
        RunOnTag(reader, tag, password, word_address > 0xFF ? 0x15 : 0x02,
                 [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                     std::uint32_t* error_code, const Gen2Target& t, const unsigned char* pwd) {
                     const auto count = static_cast<unsigned char>(word_count);
                     if (word_address > 0xFF) {
                         const unsigned char address_bytes[2] = {
                             static_cast<unsigned char>(word_address >> 8),
                             static_cast<unsigned char>(word_address)};
                         return velmora::commands::ExtReadData_G2(
                             address, t.epc, t.epcWords, static_cast<unsigned char>(bank),
                             address_bytes, count, pwd, t.maskBank, t.maskAddress, t.maskBits,
                             t.maskBytes, words, error_code, context);
                     }
                     return velmora::commands::ReadData_G2(
                         address, t.epc, t.epcWords, static_cast<unsigned char>(bank),
                         static_cast<unsigned char>(word_address), count, pwd, t.maskBank,
                         t.maskAddress, t.maskBits, t.maskBytes, words, error_code, context);
                 });
    if (status != VELMORA_SUCCESS) return status;
    const ReaderLock lock(reader->mutex);
    // A word count of 0 reads the rest of the bank: the answer's Data is all of it.
    const std::size_t got = word_count != 0
                                ? 2u * word_count
                                : (reader->exchange.rx[0] >= 5 ? reader->exchange.rx[0] - 5u : 0u);
    *length = got;
    // Four words asked give 8 bytes. With a count of 0 the length comes from the answer: a Len of
    // 17 less 5 gives 12. On a short buffer *length holds the full size, while data gets the first
    // capacity bytes.
    if (got > capacity) {
        std::memcpy(data, words, capacity);
        return Refuse(
            *reader, VELMORA_ERROR_BUFFER_TOO_SMALL,
            "velmora_read: the words read do not fit the buffer; *length says how many bytes");
    }
    std::memcpy(data, words, got);
    return VELMORA_SUCCESS;
}

namespace {

// Common body of velmora_write and velmora_block_write. Tag memory is written in 16-bit words, so
// an odd number of bytes is refused; the limit of 240 bytes is 120 words.
int WriteWords(velmora_reader* reader, const velmora_selector* tag, int bank, uint32_t word_address,
               const uint8_t* data, size_t length, uint32_t password, bool block) {
    if (reader != nullptr &&
        (!ValidBank(bank) || length == 0 || length % 2 != 0 || length > 240 || data == nullptr ||
         word_address > 0xFFFF || (block && word_address > 0xFF))) {
        const ReaderLock lock(reader->mutex);
        return Refuse(*reader, VELMORA_ERROR_PARAMETER,
                      "write: bank 0-3, 2 to 240 bytes (whole words), word address 0-65535 "
                      "(block writes 0-255)");
    }
    // BlockWrite_G2 takes a one-byte address, which is why the check above limits block writes to
    // 255. Plain writes move from 0x03 to 0x16 at address 256. The branches in the lambda follow
    // the same order of tests and must keep matching this code.
    const std::uint8_t command = block ? 0x10 : (word_address > 0xFF ? 0x16 : 0x03);
    return RunOnTag(
        reader, tag, password, command,
        [&](unsigned char* address, const velmora::link::ExchangeContext& context,
            std::uint32_t* error_code, const Gen2Target& t, const unsigned char* pwd) {
            // Two word counts stand side by side in the calls: words is the length of the data,
            // t.epcWords that of the EPC naming the tag. Eight bytes of data give words 4.
            const auto words = static_cast<unsigned char>(length / 2);
            const auto b = static_cast<unsigned char>(bank);
            if (block) {
                return velmora::commands::BlockWrite_G2(
                    address, t.epc, words, t.epcWords, b, static_cast<unsigned char>(word_address),
                    data, pwd, t.maskBank, t.maskAddress, t.maskBits, t.maskBytes, error_code,
                    context);
            }
            if (word_address > 0xFF) {
                const unsigned char wa[2] = {static_cast<unsigned char>(word_address >> 8),
                                             static_cast<unsigned char>(word_address)};
                return velmora::commands::ExtWriteData_G2(
                    address, t.epc, words, t.epcWords, b, wa, data, pwd, t.maskBank, t.maskAddress,
                    t.maskBits, t.maskBytes, error_code, context);
            }
            return velmora::commands::WriteData_G2(
                address, t.epc, words, t.epcWords, b, static_cast<unsigned char>(word_address),
                data, pwd, t.maskBank, t.maskAddress, t.maskBits, t.maskBytes, error_code, context);
        });
}

}  // namespace

int velmora_write(velmora_reader* reader, const velmora_selector* tag, int bank,
                  uint32_t word_address, const uint8_t* data, size_t length, uint32_t password) {
    return WriteWords(reader, tag, bank, word_address, data, length, password, false);
}

// Shares WriteWords with velmora_write, but an address above 255 is refused instead of switching
// to another command.
int velmora_block_write(velmora_reader* reader, const velmora_selector* tag, int bank,
                        uint32_t word_address, const uint8_t* data, size_t length,
                        uint32_t password) {
    return WriteWords(reader, tag, bank, word_address, data, length, password, true);
}

int velmora_erase(velmora_reader* reader, const velmora_selector* tag, int bank,
                  uint32_t word_address, uint32_t word_count, uint32_t password) {
    // Address and count each go out as one byte, hence the limits of 255. Unlike in velmora_read,
    // a count of 0 is refused rather than taken as the rest of the bank.
    if (reader != nullptr &&
        (!ValidBank(bank) || word_address > 0xFF || word_count == 0 || word_count > 0xFF)) {
        const ReaderLock lock(reader->mutex);
        return Refuse(*reader, VELMORA_ERROR_PARAMETER,
                      "velmora_erase: bank 0-3, word address 0-255, 1 to 255 words");
    }
    return RunOnTag(reader, tag, password, 0x07,
                    [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                        std::uint32_t* error_code, const Gen2Target& t, const unsigned char* pwd) {
                        return velmora::commands::BlockErase_G2(
                            address, t.epc, t.epcWords, static_cast<unsigned char>(bank),
                            static_cast<unsigned char>(word_address),
                            static_cast<unsigned char>(word_count), pwd, t.maskBank, t.maskAddress,
                            t.maskBits, t.maskBytes, error_code, context);
                    });
}

int velmora_write_epc(velmora_reader* reader, const velmora_selector* tag, const uint8_t* epc,
                      size_t length, uint32_t password) {
    // The reader writes the EPC of whichever tag answers first: only an explicit ANY names
    // that tag.
    if (reader != nullptr && (tag == nullptr || tag->kind != VELMORA_SELECT_ANY || epc == nullptr ||
                              length == 0 || length % 2 != 0 || length > 62)) {
        const ReaderLock lock(reader->mutex);
        return Refuse(*reader, VELMORA_ERROR_PARAMETER,
                      "velmora_write_epc: the reader writes the first tag that answers, so the "
                      "selector must be VELMORA_SELECT_ANY; the EPC is 2 to 62 bytes, whole words");
    }
    // The target is left unnamed in the lambda: WriteEPC_G2 takes no EPC or mask, so a selector
    // could not steer it. The EPC length is sent in words, 62 bytes giving 31.
    return RunOnTag(reader, tag, password, 0x04,
                    [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                        std::uint32_t* error_code, const Gen2Target&, const unsigned char* pwd) {
                        return velmora::commands::WriteEPC_G2(
                            address, pwd, epc, static_cast<unsigned char>(length / 2), error_code,
                            context);
                    });
}

int velmora_lock(velmora_reader* reader, const velmora_selector* tag, int area, int action,
                 uint32_t password) {
    // Area and action are checked against plain numbers, so these limits have to grow if the enums
    // gain values.
    if (reader != nullptr && (area < 0 || area > 4 || action < 0 || action > 3)) {
        const ReaderLock lock(reader->mutex);
        return Refuse(*reader, VELMORA_ERROR_PARAMETER,
                      "velmora_lock: area is a velmora_lock_area, action a velmora_lock_action");
    }
    return RunOnTag(reader, tag, password, 0x06,
                    [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                        std::uint32_t* error_code, const Gen2Target& t, const unsigned char* pwd) {
                        return velmora::commands::Lock_G2(
                            address, t.epc, t.epcWords, static_cast<unsigned char>(area),
                            static_cast<unsigned char>(action), pwd, t.maskBank, t.maskAddress,
                            t.maskBits, t.maskBytes, error_code, context);
                    });
}

// BlockLock_G2 takes the password before the blocks byte, while Lock_G2 takes it after area and
// action. blocks is passed on as given.
int velmora_block_lock(velmora_reader* reader, const velmora_selector* tag, uint8_t blocks,
                       uint32_t password) {
    return RunOnTag(reader, tag, password, 0x0E,
                    [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                        std::uint32_t* error_code, const Gen2Target& t, const unsigned char* pwd) {
                        return velmora::commands::BlockLock_G2(
                            address, t.epc, t.epcWords, pwd, blocks, t.maskBank, t.maskAddress,
                            t.maskBits, t.maskBytes, error_code, context);
                    });
}

// The kill password takes the place of the access password in RunOnTag, so pwd in the lambda is
// the kill password. A killed Gen2 tag stops answering for good, so a wrong selector cannot be
// corrected afterwards.
int velmora_kill(velmora_reader* reader, const velmora_selector* tag, uint32_t kill_password) {
    return RunOnTag(reader, tag, kill_password, 0x05,
                    [&](unsigned char* address, const velmora::link::ExchangeContext& context,
                        std::uint32_t* error_code, const Gen2Target& t, const unsigned char* pwd) {
                        return velmora::commands::KillTag_G2(address, t.epc, t.epcWords, pwd,
                                                             t.maskBank, t.maskAddress, t.maskBits,
                                                             t.maskBytes, error_code, context);
                    });
}
