// Gen2 inventories: with optional blocks (Cmd 0x01), the fast EPC inventory with five
// fixed bytes (Cmd 0x00), both answered by a train of frames, and the single-tag
// inventory (Cmd 0x0F) answered by one frame.
#include <velmora.h>

#include "gen2/commands.h"
#include "gen2/inventory_request.h"
#include "gen2/inventory_walk.h"
#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/transaction.h"

using namespace velmora::link;
using namespace velmora::gen2;

namespace {

// The scan-time flag is raised for the receive only; the whole of RxBuffer is cleared.
constexpr Command MultiFrameInventory(std::uint8_t code) {
    return Command{.code = code,
                   .receive = &receive::kInventory,
                   .scanTime = ScanTime::Raised,
                   .clearBytes = kRxBufferSize,
                   .checks = Checks::None,
                   .status = StatusRule::Any,
                   .addressBack = AddressBack::Never};
}

// The tag count is 0 on every path that reaches the receive, also when it fails. The walk
// and its checks: gen2/frame_walk.h.
int RunMultiFrameInventory(const Command& command, unsigned char* address, const Request& request,
                           unsigned char* tagData, unsigned char* frameByte,
                           unsigned int* tagDataLength, unsigned int* tagCount,
                           const ExchangeContext& context) {
    if (request.refused()) return kParameterError;
    *tagCount = 0;
    return Transact(command, address, context, request, [&](const Reply& reply) -> int {
        const WalkResult walk =
            WalkFrames(kInventoryFrames, command.code, reply.bytes(), reply.count(), tagData);
        if (walk.lastDataFrame != nullptr) *frameByte = walk.lastDataFrame[kInventoryFrameByte];
        *tagDataLength = walk.tagDataLength;
        *tagCount = walk.tagCount;
        return walk.result;
    });
}

}  // namespace

int velmora::commands::Inventory_G2(unsigned char* address, unsigned char leadByte1,
                                    unsigned char leadByte2, unsigned char maskBank,
                                    const unsigned char* maskAddress, unsigned char maskBits,
                                    const unsigned char* maskBytes, unsigned char maskFlag,
                                    unsigned char pairByte1, unsigned char pairByte2,
                                    unsigned char pairFlag, unsigned char tripleByte1,
                                    unsigned char tripleByte2, unsigned char tripleByte3,
                                    unsigned char tripleFlag, unsigned char* tagData,
                                    unsigned char* frameByte, unsigned int* tagDataLength,
                                    unsigned int* tagCount, const ExchangeContext& context) {
    if (AnyNull(address, tagData, frameByte, tagDataLength, tagCount)) return kParameterError;
    static constexpr Command kCommand = MultiFrameInventory(0x01);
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
    return RunMultiFrameInventory(kCommand, address, request, tagData, frameByte, tagDataLength,
                                  tagCount, context);
}

int velmora::commands::Fast_EPC_Inventory_G2(unsigned char* address, unsigned char data0,
                                             unsigned char data1, unsigned char data2,
                                             unsigned char data4, unsigned char* frameByte,
                                             unsigned char* tagData, unsigned int* tagDataLength,
                                             unsigned int* tagCount,
                                             const ExchangeContext& context) {
    if (AnyNull(address, frameByte, tagData, tagDataLength, tagCount)) return kParameterError;
    static constexpr Command kCommand = MultiFrameInventory(0x00);
    Request request;
    request.Byte(data0).Byte(data1).Byte(data2).Byte(*frameByte).Byte(data4);
    return RunMultiFrameInventory(kCommand, address, request, tagData, frameByte, tagDataLength,
                                  tagCount, context);
}

int velmora::commands::SingleTagInventory_G2(unsigned char* address, unsigned char* tagData,
                                             void* /*reserved*/, unsigned int* tagCount,
                                             const ExchangeContext& context) {
    if (AnyNull(address, tagData, tagCount)) return kParameterError;
    // Status 1 is this command's success.
    static constexpr std::uint8_t kFound = 1;
    static constexpr Command kCommand{
        .code = 0x0F, .status = StatusRule::Any, .addressBack = AddressBack::Never};
    return Transact(kCommand, address, context, Request{}, [&](const Reply& reply) -> int {
        if (reply.Status() != kFound) return reply.Status();
        *address = reply.Adr();
        *tagCount = reply.Data(0);
        // Tag data from Data 1 up to the CRC.
        const std::int32_t tagBytes = reply.count() - 7;
        if (tagBytes > 0) reply.CopyData(1, static_cast<std::size_t>(tagBytes), tagData);
        return kFound;
    });
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int Inventory_G2(unsigned char* address, unsigned char leadByte1, unsigned char leadByte2,
                 unsigned char maskBank, const unsigned char* maskAddress, unsigned char maskBits,
                 const unsigned char* maskBytes, unsigned char maskFlag, unsigned char pairByte1,
                 unsigned char pairByte2, unsigned char pairFlag, unsigned char tripleByte1,
                 unsigned char tripleByte2, unsigned char tripleByte3, unsigned char tripleFlag,
                 unsigned char* tagData, unsigned char* frameByte, unsigned int* tagDataLength,
                 unsigned int* tagCount, int handle) {
    return OnTableLink<velmora::commands::Inventory_G2>(
        handle, address, leadByte1, leadByte2, maskBank, maskAddress, maskBits, maskBytes, maskFlag,
        pairByte1, pairByte2, pairFlag, tripleByte1, tripleByte2, tripleByte3, tripleFlag, tagData,
        frameByte, tagDataLength, tagCount);
}

int Fast_EPC_Inventory_G2(unsigned char* address, unsigned char data0, unsigned char data1,
                          unsigned char data2, unsigned char data4, unsigned char* frameByte,
                          unsigned char* tagData, unsigned int* tagDataLength,
                          unsigned int* tagCount, int handle) {
    return OnTableLink<velmora::commands::Fast_EPC_Inventory_G2>(
        handle, address, data0, data1, data2, data4, frameByte, tagData, tagDataLength, tagCount);
}

int SingleTagInventory_G2(unsigned char* address, unsigned char* tagData, void* reserved,
                          unsigned int* tagCount, int handle) {
    return OnTableLink<velmora::commands::SingleTagInventory_G2>(handle, address, tagData, reserved,
                                                                 tagCount);
}
