// Service commands, raw exchanges and active-mode listening on a reader.
#include <algorithm>
#include <chrono>
#include <cstring>

#include <velmora.h>

#include "commands/commands.h"
#include "link/receive_engine.h"
#include "link/send.h"
#include "link/transaction.h"
#include "reader/reader_handle.h"
#include "reader/tag_records.h"

using namespace velmora;
using namespace velmora::reader;

// The value goes into a local and is handed over only on success, so *serial keeps its old content
// when the exchange fails.
int velmora_get_serial_number(velmora_reader* reader, uint32_t* serial) {
    // RefuseUnlocked serves checks made before this function holds a ReaderLock; Refuse is used
    // where the reader is already locked.
    if (serial == nullptr) return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "no serial");
    unsigned int value = 0;
    const int status = RunSimple(
        reader, 0x4C, [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
            return velmora::commands::GetSeriaNo(address, &value, context);
        });
    if (status == VELMORA_SUCCESS) *serial = value;
    return status;
}

int velmora_get_module_version(velmora_reader* reader, uint16_t* version) {
    if (version == nullptr) return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "no version");
    unsigned short value = 0;
    const int status = RunSimple(
        reader, 0x83, [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
            return velmora::commands::GetModuleVersion(address, &value, context);
        });
    if (status == VELMORA_SUCCESS) *version = value;
    return status;
}

int velmora_calibrate(velmora_reader* reader, int calibration) {
    if (calibration != VELMORA_CALIBRATE_TABLE && calibration != VELMORA_CALIBRATE_OFFSET) {
        return RefuseUnlocked(
            reader, VELMORA_ERROR_PARAMETER,
            "velmora_calibrate: VELMORA_CALIBRATE_TABLE (1) or VELMORA_CALIBRATE_OFFSET (2)");
    }
    // One flag picks both the code given to RunSimple and the function that sends the command, so
    // the two cannot disagree.
    const bool table = calibration == VELMORA_CALIBRATE_TABLE;
    return RunSimple(reader, table ? 0x63 : 0x64,
                     [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
                         return table ? velmora::commands::AutoTable(address, context)
                                      : velmora::commands::AutoOffset(address, context);
                     });
}

// Sends one arbitrary command and hands back its Status and Data. The lock passed to Usable stays
// in scope until the return, so the exchange and its recorded outcome belong together. A Status
// that signals an error still counts as a completed exchange.
int velmora_command(velmora_reader* reader, uint8_t cmd, const uint8_t* data, size_t length,
                    uint8_t* status, uint8_t* answer, size_t capacity, size_t* answer_length) {
    ReaderLock lock;
    int usable = 0;
    if (!Usable(reader, &lock, &usable)) return usable;
    // 251 Data bytes plus the four bytes of address, command and CRC make 255, the most one Len
    // byte can state.
    if (status == nullptr || answer_length == nullptr || (answer == nullptr && capacity != 0) ||
        (data == nullptr && length != 0) || length > link::kMaxRequestData) {
        return Refuse(
            *reader, VELMORA_ERROR_PARAMETER,
            "velmora_command: status and answer_length are needed; at most 251 Data bytes");
    }
    *answer_length = 0;
    // Any command, one frame back, checked for its CRC and command echo; its Status is the
    // caller's to read.
    const link::Command command{
        .code = cmd, .status = link::StatusRule::Any, .addressBack = link::AddressBack::Never};
    std::size_t data_length = 0;
    const int result = RunCommand(
        *reader,
        [&](unsigned char* address, const velmora::link::ExchangeContext& context, std::uint32_t*) {
            return link::Transact(command, address, context, link::Request{}.Bytes(data, length),
                                  [&](const link::Reply& reply) -> int {
                                      *status = reply.Status();
                                      // Len also counts the address, command echo, Status and two
                                      // CRC bytes, so a Len of 9 means 4 bytes of Data. The test
                                      // keeps a Len below 5 from wrapping round to a huge unsigned
                                      // length.
                                      data_length = reply.Len() >= 5 ? reply.Len() - 5u : 0u;
                                      reply.CopyData(0, std::min(data_length, capacity), answer);
                                      return 0;
                                  });
        });
    const int kind = Conclude(*reader, result, cmd);
    if (kind != VELMORA_SUCCESS) return kind;
    *answer_length = data_length;
    // The command has already been carried out by now, and the first capacity bytes are in answer.
    // Calling again with a larger buffer runs it a second time.
    if (data_length > capacity) {
        return Refuse(
            *reader, VELMORA_ERROR_BUFFER_TOO_SMALL,
            "velmora_command: the answer's Data did not fit; answer_length says how long");
    }
    return VELMORA_SUCCESS;
}

// Sends the caller's bytes without using the reader's address and collects the answer in
// reader->tagData, the buffer the inventories also use, before copying out what fits.
int velmora_raw(velmora_reader* reader, const uint8_t* request, size_t length, uint32_t wait_ms,
                uint8_t* answer, size_t capacity, size_t* answer_length) {
    ReaderLock lock;
    int usable = 0;
    if (!Usable(reader, &lock, &usable)) return usable;
    if (request == nullptr || length == 0 || length > 0xFFFF || answer_length == nullptr ||
        (answer == nullptr && capacity != 0) || wait_ms == 0 || wait_ms > 60000) {
        return Refuse(*reader, VELMORA_ERROR_PARAMETER,
                      "velmora_raw: request bytes, answer_length, and a wait of 1 to 60000 ms");
    }
    *answer_length = 0;
    // The inventory train's completion: frames until one whose Status is not 3 or 4; given
    // up after wait_ms with nothing, or wait_ms after the last limit of a train.
    const link::ReceiveLimits limits{
        .noDataMs = wait_ms, .baseMultiplier = 0, .overallMs = 2 * wait_ms + 5000};
    // Serial and TCP share the same limits; only the chunk sizes differ. A wait_ms of 1000 gives
    // an overall limit of 7000 ms, and the largest wait of 60000 gives 125000.
    const link::ReceivePolicy policy{.completion = link::Completion::InventoryTrain,
                                     .serialChunk = 100,
                                     .tcpChunk = 30000,
                                     .serialLimits = limits,
                                     .tcpLimits = limits,
                                     .gather = link::Gather::RxBuffer,
                                     .capacity = link::receive::kCapacity};
    std::int32_t count = 0;
    const int result = RunCommand(
        *reader,
        [&](unsigned char*, const velmora::link::ExchangeContext& context, std::uint32_t*) {
            reader->exchange.txSecretCount = 0;
            const int sent = link::SendFrame(context, request, static_cast<std::uint32_t>(length));
            if (sent != 0) return sent;
            return link::Receive(policy, reader->tagData, &count, context);
        });
    // count stays 0 when the send fails, and the sign test keeps a negative one from becoming a
    // huge size. The bytes are copied before the result is judged, so a caller gets a partial
    // answer even along with an error.
    const std::size_t got = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::memcpy(answer, reader->tagData, std::min(got, capacity));
    *answer_length = got;
    const int kind = Conclude(*reader, result, 0);
    if (kind != VELMORA_SUCCESS) return kind;
    if (got > capacity) {
        return Refuse(*reader, VELMORA_ERROR_BUFFER_TOO_SMALL,
                      "velmora_raw: the answer did not fit; answer_length says how long");
    }
    return VELMORA_SUCCESS;
}

// Gathers bytes the reader sends unasked, parses the whole frames among them and keeps the
// unfinished rest in reader->activeBytes. No command is sent.
int velmora_active_read(velmora_reader* reader, uint32_t wait_ms, velmora_active_record* records,
                        size_t capacity, size_t* count) {
    ReaderLock lock;
    int usable = 0;
    if (!Usable(reader, &lock, &usable)) return usable;
    if (count == nullptr || (records == nullptr && capacity != 0)) {
        return Refuse(*reader, VELMORA_ERROR_PARAMETER, "no count or records");
    }
    *count = 0;
    // The reader sends these frames on its own: gather what the link brings within the wait,
    // then until it falls silent for a moment.
    constexpr std::uint32_t kQuietMs = 30;
    const auto start = std::chrono::steady_clock::now();
    // Bytes kept by the last call come first, so a frame split across two calls is parsed in one
    // piece.
    std::size_t gathered = reader->activeLength;
    // Cleared so that lost() below reports only what happened during this call.
    reader->link->ClearLost();
    for (;;) {
        const auto spent =
            static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count());
        // With nothing in hand the rest of wait_ms applies: 500 ms asked and 120 spent leave 380.
        // Once bytes are held, each further attempt gets 30 ms. Comparing before subtracting keeps
        // the unsigned value from wrapping when the time is overrun.
        const std::uint32_t left =
            gathered != 0 ? kQuietMs : (spent < wait_ms ? wait_ms - spent : 0);
        if (left == 0 || gathered == sizeof reader->activeBytes) break;
        const long read = reader->link->ReadChunk(reader->activeBytes + gathered,
                                                  sizeof reader->activeBytes - gathered, left);
        if (read > 0) {
            gathered += static_cast<std::size_t>(read);
        } else if (gathered != 0 || reader->link->lost()) {
            // An empty attempt ends the loop only if bytes are in hand or the link is gone;
            // otherwise the next turn uses the time still left.
            break;
        }
    }
    std::size_t consumed = 0;
    *count = ParseActiveFrames(reader->activeBytes, gathered, WallClockMs(), records, capacity,
                               &consumed);
    // A frame cut off at the end waits for the rest in the next call.
    std::memmove(reader->activeBytes, reader->activeBytes + consumed, gathered - consumed);
    reader->activeLength = gathered - consumed;
    // Checked after parsing, so records that arrived before the loss are still delivered, with
    // *count set, alongside the error.
    if (reader->link->lost()) {
        return Refuse(
            *reader, VELMORA_ERROR_LINK_CLOSED,
            "the link was closed or lost while listening; velmora_reconnect() reopens it");
    }
    return *count > capacity ? VELMORA_ERROR_BUFFER_TOO_SMALL : VELMORA_SUCCESS;
}
