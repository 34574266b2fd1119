// ISO 18000-6B inventories. Any Status is handed back with the data of an answer that
// carries data; the Adr is written back once CRC and reCmd passed.
#include <velmora.h>

#include "iso6b/tag_commands.h"
#include "link/api_lock.h"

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

int InventorySingle_6B(unsigned char* address, unsigned char* frameByte, unsigned char* tagRecord,
                       int handle) {
    const ApiLock lock;
    if (AnyNull(address, frameByte, tagRecord)) return kParameterError;
    return Transact(kInventorySingle, address, handle, Request{}, [&](const Reply& reply) {
        if (reply.Len() < kMinDataLen) return;
        *frameByte = reply.Data(0);
        // Ten bytes as they lie in RxBuffer: a shorter frame gives its CRC and cleared bytes.
        reply.CopyData(1, kTagRecordBytes, tagRecord);
    });
}

int InventoryMultiple_6B(unsigned char* address, unsigned char condition,
                         unsigned char startAddress, unsigned char byteMask,
                         unsigned char* compareData, unsigned char* frameByte,
                         unsigned char* uidList, unsigned int* tagCount, int handle) {
    const ApiLock lock;
    if (AnyNull(address, compareData, frameByte, uidList, tagCount)) return kParameterError;
    Request request;
    request.Byte(condition).Byte(startAddress).Byte(byteMask).Bytes(compareData, kCompareBytes);
    return Transact(kInventoryMultiple, address, handle, request, [&](const Reply& reply) {
        if (reply.Len() < kMinDataLen) return;
        *frameByte = reply.Data(0);
        *tagCount = reply.Data(1);
        const std::int32_t listBytes = reply.count() - kFrameBytesAroundList;
        if (listBytes >= 1) reply.CopyData(2, static_cast<std::size_t>(listBytes), uidList);
    });
}
