// ISO 18000-6B inventories. Any Status is handed back with the data of an answer that
// carries data; the Adr is written back once CRC and reCmd passed.
#include <velmora.h>

#include "iso6b/commands.h"
#include "iso6b/tag_commands.h"
#include "link/api_lock.h"
#include "link/entry_point.h"

using namespace velmora::link;
using velmora::iso6b::kMinDataLen;

namespace {

constexpr std::size_t kTagRecordBytes = 10;
constexpr std::size_t kCompareBytes = 8;
// Bytes of a frame around its UID list: Len, Adr, reCmd, Status, frame byte, count, CRC.
constexpr std::int32_t kFrameBytesAroundList = 8;

constexpr Command kInventorySingle{
    .code = 0x50, .status = StatusRule::Any, .addressBack = AddressBack::AfterChecks};
constexpr Command kInventoryMultiple{
    .code = 0x51, .status = StatusRule::Any, .addressBack = AddressBack::AfterChecks};

}  // namespace

int velmora::commands::InventorySingle_6B(unsigned char* address, unsigned char* frame_byte,
                                          unsigned char* tag_record,
                                          const ExchangeContext& context) {
    if (AnyNull(address, frame_byte, tag_record)) return kParameterError;
    return Transact(kInventorySingle, address, context, Request{}, [&](const Reply& reply) {
        if (reply.Len() < kMinDataLen) return;
        *frame_byte = reply.Data(0);
        // Ten bytes as they lie in RxBuffer: a shorter frame gives its CRC and cleared bytes.
        reply.CopyData(1, kTagRecordBytes, tag_record);
    });
}

int velmora::commands::InventoryMultiple_6B(unsigned char* address, unsigned char condition,
                                            unsigned char start_address, unsigned char byte_mask,
                                            unsigned char* compare_data, unsigned char* frame_byte,
                                            unsigned char* uid_list, unsigned int* tag_count,
                                            const ExchangeContext& context) {
    if (AnyNull(address, compare_data, frame_byte, uid_list, tag_count)) return kParameterError;
    Request request;
    request.Byte(condition).Byte(start_address).Byte(byte_mask).Bytes(compare_data, kCompareBytes);
    return Transact(kInventoryMultiple, address, context, request, [&](const Reply& reply) {
        if (reply.Len() < kMinDataLen) return;
        *frame_byte = reply.Data(0);
        *tag_count = reply.Data(1);
        const std::int32_t list_bytes = reply.count() - kFrameBytesAroundList;
        if (list_bytes >= 1) reply.CopyData(2, static_cast<std::size_t>(list_bytes), uid_list);
    });
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int InventorySingle_6B(unsigned char* address, unsigned char* frame_byte, unsigned char* tag_record,
                       int handle) {
    return OnTableLink<velmora::commands::InventorySingle_6B>(handle, address, frame_byte,
                                                              tag_record);
}

int InventoryMultiple_6B(unsigned char* address, unsigned char condition,
                         unsigned char start_address, unsigned char byte_mask,
                         unsigned char* compare_data, unsigned char* frame_byte,
                         unsigned char* uid_list, unsigned int* tag_count, int handle) {
    return OnTableLink<velmora::commands::InventoryMultiple_6B>(
        handle, address, condition, start_address, byte_mask, compare_data, frame_byte, uid_list,
        tag_count);
}
