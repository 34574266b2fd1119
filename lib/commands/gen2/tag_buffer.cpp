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
    unsigned char* address, unsigned char lead_byte1, unsigned char lead_byte2,
    unsigned char mask_bank, const unsigned char* mask_address, unsigned char mask_bits,
    const unsigned char* mask_bytes, unsigned char mask_flag, unsigned char pair_byte1,
    unsigned char pair_byte2, unsigned char pair_flag, unsigned char triple_byte1,
    unsigned char triple_byte2, unsigned char triple_byte3, unsigned char triple_flag,
    unsigned int* first_count, unsigned int* second_count, const ExchangeContext& context) {
    if (AnyNull(address, first_count, second_count)) return kParameterError;
    static constexpr Command kCommand{.code = 0x18,
                                      .receive = &receive::kBufferInventory,
                                      .scanTime = ScanTime::Raised,
                                      .clearBytes = kRxBufferSize,
                                      .status = StatusRule::Any,
                                      .addressBack = AddressBack::Never};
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
    return Transact(kCommand, address, context, request, [&](const Reply& reply) {
        *first_count = reply.DataU16Be(0);
        *second_count = reply.DataU16Be(2);
    });
}

int velmora::commands::ReadBuffer_G2(unsigned char* address, unsigned int* tag_data_length,
                                     unsigned int* tag_count, unsigned char* tag_data,
                                     const ExchangeContext& context) {
    if (AnyNull(address, tag_data_length, tag_count, tag_data)) return kParameterError;
    static constexpr Command kCommand{.code = 0x72,
                                      .receive = &receive::kBuffer,
                                      .scanTime = ScanTime::LoweredAfter,
                                      .checks = Checks::None,
                                      .status = StatusRule::Any,
                                      .addressBack = AddressBack::Never};
    return Transact(kCommand, address, context, Request{}, [&](const Reply& reply) -> int {
        if (reply.count() < kShortestBufferData) {
            *tag_data_length = 0;
            *tag_count = 0;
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
            WalkFrames(kBufferFrames, kCommand.code, reply.bytes(), reply.count(), tag_data);
        *tag_data_length = walk.tagDataLength;
        *tag_count = walk.tagCount;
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

int velmora::commands::SetSaveLen(unsigned char* address, unsigned char save_length,
                                  const ExchangeContext& context) {
    static constexpr Command kCommand = BufferCommand(0x70);
    Request request;
    request.Byte(save_length);
    return Transact(kCommand, address, context, request);
}

int velmora::commands::GetSaveLen(unsigned char* address, unsigned char* save_length,
                                  const ExchangeContext& context) {
    if (AnyNull(save_length)) return kParameterError;
    static constexpr Command kCommand = BufferCommand(0x71);
    return Transact(kCommand, address, context, Request{},
                    [&](const Reply& reply) { *save_length = reply.Data(0); });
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

int InventoryBuffer_G2(unsigned char* address, unsigned char lead_byte1, unsigned char lead_byte2,
                       unsigned char mask_bank, const unsigned char* mask_address,
                       unsigned char mask_bits, const unsigned char* mask_bytes,
                       unsigned char mask_flag, unsigned char pair_byte1, unsigned char pair_byte2,
                       unsigned char pair_flag, unsigned char triple_byte1,
                       unsigned char triple_byte2, unsigned char triple_byte3,
                       unsigned char triple_flag, unsigned int* first_count,
                       unsigned int* second_count, int handle) {
    return OnTableLink<velmora::commands::InventoryBuffer_G2>(
        handle, address, lead_byte1, lead_byte2, mask_bank, mask_address, mask_bits, mask_bytes,
        mask_flag, pair_byte1, pair_byte2, pair_flag, triple_byte1, triple_byte2, triple_byte3,
        triple_flag, first_count, second_count);
}

int ReadBuffer_G2(unsigned char* address, unsigned int* tag_data_length, unsigned int* tag_count,
                  unsigned char* tag_data, int handle) {
    return OnTableLink<velmora::commands::ReadBuffer_G2>(handle, address, tag_data_length,
                                                         tag_count, tag_data);
}

int GetBufferCnt_G2(unsigned char* address, unsigned int* count, int handle) {
    return OnTableLink<velmora::commands::GetBufferCnt_G2>(handle, address, count);
}

int ClearBuffer_G2(unsigned char* address, int handle) {
    return OnTableLink<velmora::commands::ClearBuffer_G2>(handle, address);
}

int SetSaveLen(unsigned char* address, unsigned char save_length, int handle) {
    return OnTableLink<velmora::commands::SetSaveLen>(handle, address, save_length);
}

int GetSaveLen(unsigned char* address, unsigned char* save_length, int handle) {
    return OnTableLink<velmora::commands::GetSaveLen>(handle, address, save_length);
}

int GetTagBufferInfo(unsigned char* address, unsigned char* buffer, int* count, int handle) {
    return OnTableLink<velmora::commands::GetTagBufferInfo>(handle, address, buffer, count);
}

int ClearTagBuffer(unsigned char* address, int handle) {
    return OnTableLink<velmora::commands::ClearTagBuffer>(handle, address);
}
