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
                           unsigned char* tag_data, unsigned char* frame_byte,
                           unsigned int* tag_data_length, unsigned int* tag_count,
                           const ExchangeContext& context) {
    if (request.refused()) return kParameterError;
    *tag_count = 0;
    return Transact(command, address, context, request, [&](const Reply& reply) -> int {
        const WalkResult walk =
            WalkFrames(kInventoryFrames, command.code, reply.bytes(), reply.count(), tag_data);
        if (walk.lastDataFrame != nullptr) *frame_byte = walk.lastDataFrame[kInventoryFrameByte];
        *tag_data_length = walk.tagDataLength;
        *tag_count = walk.tagCount;
        return walk.result;
    });
}

}  // namespace

int velmora::commands::Inventory_G2(unsigned char* address, unsigned char lead_byte1,
                                    unsigned char lead_byte2, unsigned char mask_bank,
                                    const unsigned char* mask_address, unsigned char mask_bits,
                                    const unsigned char* mask_bytes, unsigned char mask_flag,
                                    unsigned char pair_byte1, unsigned char pair_byte2,
                                    unsigned char pair_flag, unsigned char triple_byte1,
                                    unsigned char triple_byte2, unsigned char triple_byte3,
                                    unsigned char triple_flag, unsigned char* tag_data,
                                    unsigned char* frame_byte, unsigned int* tag_data_length,
                                    unsigned int* tag_count, const ExchangeContext& context) {
    if (AnyNull(address, tag_data, frame_byte, tag_data_length, tag_count)) return kParameterError;
    static constexpr Command kCommand = MultiFrameInventory(0x01);
    const Request request = InventoryRequest({lead_byte1,
                                              lead_byte2,
                                              {mask_bank, mask_address, mask_bits, mask_bytes},
                                              mask_flag,
                                              pair_byte1,
                                              pair_byte2,
                                              pair_flag,
                                              triple_byte1,
                                              triple_byte2,
                                              triple_byte3,
                                              triple_flag});
    return RunMultiFrameInventory(kCommand, address, request, tag_data, frame_byte, tag_data_length,
                                  tag_count, context);
}

int velmora::commands::Fast_EPC_Inventory_G2(unsigned char* address, unsigned char data0,
                                             unsigned char data1, unsigned char data2,
                                             unsigned char data4, unsigned char* frame_byte,
                                             unsigned char* tag_data, unsigned int* tag_data_length,
                                             unsigned int* tag_count,
                                             const ExchangeContext& context) {
    if (AnyNull(address, frame_byte, tag_data, tag_data_length, tag_count)) return kParameterError;
    static constexpr Command kCommand = MultiFrameInventory(0x00);
    Request request;
    request.Byte(data0).Byte(data1).Byte(data2).Byte(*frame_byte).Byte(data4);
    return RunMultiFrameInventory(kCommand, address, request, tag_data, frame_byte, tag_data_length,
                                  tag_count, context);
}

int velmora::commands::SingleTagInventory_G2(unsigned char* address, unsigned char* tag_data,
                                             void* /*reserved*/, unsigned int* tag_count,
                                             const ExchangeContext& context) {
    if (AnyNull(address, tag_data, tag_count)) return kParameterError;
    // Status 1 is this command's success.
    static constexpr std::uint8_t kFound = 1;
    static constexpr Command kCommand{
        .code = 0x0F, .status = StatusRule::Any, .addressBack = AddressBack::Never};
    return Transact(kCommand, address, context, Request{}, [&](const Reply& reply) -> int {
        if (reply.Status() != kFound) return reply.Status();
        *address = reply.Adr();
        *tag_count = reply.Data(0);
        // Tag data from Data 1 up to the CRC.
        const std::int32_t tag_bytes = reply.count() - 7;
        if (tag_bytes > 0) reply.CopyData(1, static_cast<std::size_t>(tag_bytes), tag_data);
        return kFound;
    });
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int Inventory_G2(unsigned char* address, unsigned char lead_byte1, unsigned char lead_byte2,
                 unsigned char mask_bank, const unsigned char* mask_address,
                 unsigned char mask_bits, const unsigned char* mask_bytes, unsigned char mask_flag,
                 unsigned char pair_byte1, unsigned char pair_byte2, unsigned char pair_flag,
                 unsigned char triple_byte1, unsigned char triple_byte2, unsigned char triple_byte3,
                 unsigned char triple_flag, unsigned char* tag_data, unsigned char* frame_byte,
                 unsigned int* tag_data_length, unsigned int* tag_count, int handle) {
    return OnTableLink<velmora::commands::Inventory_G2>(
        handle, address, lead_byte1, lead_byte2, mask_bank, mask_address, mask_bits, mask_bytes,
        mask_flag, pair_byte1, pair_byte2, pair_flag, triple_byte1, triple_byte2, triple_byte3,
        triple_flag, tag_data, frame_byte, tag_data_length, tag_count);
}

int Fast_EPC_Inventory_G2(unsigned char* address, unsigned char data0, unsigned char data1,
                          unsigned char data2, unsigned char data4, unsigned char* frame_byte,
                          unsigned char* tag_data, unsigned int* tag_data_length,
                          unsigned int* tag_count, int handle) {
    return OnTableLink<velmora::commands::Fast_EPC_Inventory_G2>(handle, address, data0, data1,
                                                                 data2, data4, frame_byte, tag_data,
                                                                 tag_data_length, tag_count);
}

int SingleTagInventory_G2(unsigned char* address, unsigned char* tag_data, void* reserved,
                          unsigned int* tag_count, int handle) {
    return OnTableLink<velmora::commands::SingleTagInventory_G2>(handle, address, tag_data,
                                                                 reserved, tag_count);
}
