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

int velmora::commands::InventorySingle_6B(unsigned char* address, unsigned char* frameByte,
                                          unsigned char* tagRecord,
                                          const ExchangeContext& context) {
    if (AnyNull(address, frameByte, tagRecord)) return kParameterError;
    return Transact(kInventorySingle, address, context, Request{}, [&](const Reply& reply) {
        if (reply.Len() < kMinDataLen) return;
        *frameByte = reply.Data(0);
        // Ten bytes as they lie in RxBuffer: a shorter frame gives its CRC and cleared bytes.
        reply.CopyData(1, kTagRecordBytes, tagRecord);
    });
}

int velmora::commands::InventoryMultiple_6B(unsigned char* address, unsigned char condition,
                                            unsigned char startAddress, unsigned char byteMask,
                                            unsigned char* compareData, unsigned char* frameByte,
                                            unsigned char* uidList, unsigned int* tagCount,
                                            const ExchangeContext& context) {
    if (AnyNull(address, compareData, frameByte, uidList, tagCount)) return kParameterError;
    Request request;
    request.Byte(condition).Byte(startAddress).Byte(byteMask).Bytes(compareData, kCompareBytes);
    return Transact(kInventoryMultiple, address, context, request, [&](const Reply& reply) {
        if (reply.Len() < kMinDataLen) return;
        *frameByte = reply.Data(0);
        *tagCount = reply.Data(1);
        const std::int32_t listBytes = reply.count() - kFrameBytesAroundList;
        if (listBytes >= 1) reply.CopyData(2, static_cast<std::size_t>(listBytes), uidList);
    });
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int InventorySingle_6B(unsigned char* address, unsigned char* frameByte, unsigned char* tagRecord,
                       int handle) {
    return OnTableLink<velmora::commands::InventorySingle_6B>(handle, address, frameByte,
                                                              tagRecord);
}

int InventoryMultiple_6B(unsigned char* address, unsigned char condition,
                         unsigned char startAddress, unsigned char byteMask,
                         unsigned char* compareData, unsigned char* frameByte,
                         unsigned char* uidList, unsigned int* tagCount, int handle) {
    return OnTableLink<velmora::commands::InventoryMultiple_6B>(handle, address, condition,
                                                                startAddress, byteMask, compareData,
                                                                frameByte, uidList, tagCount);
}
