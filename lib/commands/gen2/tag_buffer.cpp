// The reader-side tag buffers: an inventory whose results the reader keeps (Cmd 0x18), the
// read of the buffered tag data (Cmd 0x72, a train of frames), its count (0x74), clearing
// it (0x73) and the save-length byte (0x70, 0x71); and the tag-information buffer that
// active-mode rounds fill: its records (0x43, frames walked by gen2/record_walk.h) and
// clearing it (0x44). None of them writes the reader's address back; the count, clear and
// save-length calls hand out what the answer carries whatever its Status, and return it.
#include <velmora.h>

#include "gen2/commands.h"
#include "gen2/inventory_request.h"
#include "gen2/inventory_walk.h"
#include "gen2/record_walk.h"
#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/transaction.h"

using namespace velmora::link;
using namespace velmora::gen2;

namespace {

constexpr Command BufferCommand(std::uint8_t code) {
    return Command{.code = code,
                   .scanTime = ScanTime::LoweredAfter,
                   .status = StatusRule::Any,
                   .addressBack = AddressBack::Never};
}

// An answer shorter than this carries no tag data.
constexpr std::int32_t kShortestBufferData = 11;

}  // namespace

int velmora::commands::InventoryBuffer_G2(
    unsigned char* address, unsigned char leadByte1, unsigned char leadByte2,
    unsigned char maskBank, const unsigned char* maskAddress, unsigned char maskBits,
    const unsigned char* maskBytes, unsigned char maskFlag, unsigned char pairByte1,
    unsigned char pairByte2, unsigned char pairFlag, unsigned char tripleByte1,
    unsigned char tripleByte2, unsigned char tripleByte3, unsigned char tripleFlag,
    unsigned int* firstCount, unsigned int* secondCount, const ExchangeContext& context) {
    if (AnyNull(address, firstCount, secondCount)) return kParameterError;
    static constexpr Command kCommand{.code = 0x18,
                                      .receive = &receive::kBufferInventory,
                                      .scanTime = ScanTime::Raised,
                                      .clearBytes = kRxBufferSize,
                                      .status = StatusRule::Any,
                                      .addressBack = AddressBack::Never};
    const Request request = InventoryRequest({leadByte1,
                                              leadByte2,
                                              {maskBank, maskAddress, maskBits, maskBytes},
                                              maskFlag,
                                              pairByte1,
                                              pairByte2,
                                              pairFlag,
                                              tripleByte1,
                                              tripleByte2,
                                              tripleByte3,
                                              tripleFlag});
    return Transact(kCommand, address, context, request, [&](const Reply& reply) {
        *firstCount = reply.DataU16Be(0);
        *secondCount = reply.DataU16Be(2);
    });
}

int velmora::commands::ReadBuffer_G2(unsigned char* address, unsigned int* tagDataLength,
                                     unsigned int* tagCount, unsigned char* tagData,
                                     const ExchangeContext& context) {
    if (AnyNull(address, tagDataLength, tagCount, tagData)) return kParameterError;
    static constexpr Command kCommand{.code = 0x72,
                                      .receive = &receive::kBuffer,
                                      .scanTime = ScanTime::LoweredAfter,
                                      .checks = Checks::None,
                                      .status = StatusRule::Any,
                                      .addressBack = AddressBack::Never};
    return Transact(kCommand, address, context, Request{}, [&](const Reply& reply) -> int {
        if (reply.count() < kShortestBufferData) {
            *tagDataLength = 0;
            *tagCount = 0;
            if (reply.count() <= 3) return kCommError;
            // A short answer that is a whole frame is checked like every walked frame.
            const std::size_t size = static_cast<std::size_t>(reply.Len()) + 1;
            if (size <= static_cast<std::size_t>(reply.count())) {
                if (const int checked = CheckFrame(reply.bytes(), size, kCommand.code);
                    checked != kOk) {
                    return checked;
                }
            }
            return reply.Status();
        }
        // The walk and its checks: gen2/frame_walk.h.
        const WalkResult walk =
            WalkFrames(kBufferFrames, kCommand.code, reply.bytes(), reply.count(), tagData);
        *tagDataLength = walk.tagDataLength;
        *tagCount = walk.tagCount;
        return walk.result;
    });
}

int velmora::commands::GetBufferCnt_G2(unsigned char* address, unsigned int* count,
                                       const ExchangeContext& context) {
    if (AnyNull(count)) return kParameterError;
    static constexpr Command kCommand = BufferCommand(0x74);
    return Transact(kCommand, address, context, Request{},
                    [&](const Reply& reply) { *count = reply.DataU16Be(0); });
}

int velmora::commands::ClearBuffer_G2(unsigned char* address, const ExchangeContext& context) {
    static constexpr Command kCommand = BufferCommand(0x73);
    return Transact(kCommand, address, context, Request{});
}

int velmora::commands::SetSaveLen(unsigned char* address, unsigned char saveLength,
                                  const ExchangeContext& context) {
    static constexpr Command kCommand = BufferCommand(0x70);
    Request request;
    request.Byte(saveLength);
    return Transact(kCommand, address, context, request);
}

int velmora::commands::GetSaveLen(unsigned char* address, unsigned char* saveLength,
                                  const ExchangeContext& context) {
    if (AnyNull(saveLength)) return kParameterError;
    static constexpr Command kCommand = BufferCommand(0x71);
    return Transact(kCommand, address, context, Request{},
                    [&](const Reply& reply) { *saveLength = reply.Data(0); });
}

int velmora::commands::GetTagBufferInfo(unsigned char* address, unsigned char* buffer, int* count,
                                        const ExchangeContext& context) {
    if (AnyNull(address, buffer, count)) return kParameterError;
    static constexpr Command kCommand{.code = 0x43,
                                      .receive = &receive::kTagBufferInfo,
                                      .scanTime = ScanTime::LoweredAfter,
                                      .clearBytes = kRxBufferSize,
                                      .checks = Checks::None,
                                      .addressBack = AddressBack::Never};
    return Transact(kCommand, address, context, Request{}, [&](const Reply& reply) {
        return WalkRecords(reply, kCommand.code, buffer, count);
    });
}

int velmora::commands::ClearTagBuffer(unsigned char* address, const ExchangeContext& context) {
    if (AnyNull(address)) return kParameterError;
    static constexpr Command kCommand{.code = 0x44, .addressBack = AddressBack::Never};
    return Transact(kCommand, address, context, Request{});
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int InventoryBuffer_G2(unsigned char* address, unsigned char leadByte1, unsigned char leadByte2,
                       unsigned char maskBank, const unsigned char* maskAddress,
                       unsigned char maskBits, const unsigned char* maskBytes,
                       unsigned char maskFlag, unsigned char pairByte1, unsigned char pairByte2,
                       unsigned char pairFlag, unsigned char tripleByte1, unsigned char tripleByte2,
                       unsigned char tripleByte3, unsigned char tripleFlag,
                       unsigned int* firstCount, unsigned int* secondCount, int handle) {
    return OnTableLink<velmora::commands::InventoryBuffer_G2>(
        handle, address, leadByte1, leadByte2, maskBank, maskAddress, maskBits, maskBytes, maskFlag,
        pairByte1, pairByte2, pairFlag, tripleByte1, tripleByte2, tripleByte3, tripleFlag,
        firstCount, secondCount);
}

int ReadBuffer_G2(unsigned char* address, unsigned int* tagDataLength, unsigned int* tagCount,
                  unsigned char* tagData, int handle) {
    return OnTableLink<velmora::commands::ReadBuffer_G2>(handle, address, tagDataLength, tagCount,
                                                         tagData);
}

int GetBufferCnt_G2(unsigned char* address, unsigned int* count, int handle) {
    return OnTableLink<velmora::commands::GetBufferCnt_G2>(handle, address, count);
}

int ClearBuffer_G2(unsigned char* address, int handle) {
    return OnTableLink<velmora::commands::ClearBuffer_G2>(handle, address);
}

int SetSaveLen(unsigned char* address, unsigned char saveLength, int handle) {
    return OnTableLink<velmora::commands::SetSaveLen>(handle, address, saveLength);
}

int GetSaveLen(unsigned char* address, unsigned char* saveLength, int handle) {
    return OnTableLink<velmora::commands::GetSaveLen>(handle, address, saveLength);
}

int GetTagBufferInfo(unsigned char* address, unsigned char* buffer, int* count, int handle) {
    return OnTableLink<velmora::commands::GetTagBufferInfo>(handle, address, buffer, count);
}

int ClearTagBuffer(unsigned char* address, int handle) {
    return OnTableLink<velmora::commands::ClearTagBuffer>(handle, address);
}
