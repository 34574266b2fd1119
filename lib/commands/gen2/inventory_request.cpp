#include "gen2/inventory_request.h"

namespace velmora::gen2 {

link::Request InventoryRequest(const InventoryFields& fields) noexcept {
    constexpr std::uint8_t kPresent = 1;
    link::Request request;
    request.Byte(fields.leadByte1).Byte(fields.leadByte2);
    if (fields.maskFlag == kPresent) fields.mask.AppendTo(request);
    if (fields.pairFlag == kPresent) request.Byte(fields.pairByte1).Byte(fields.pairByte2);
    if (fields.tripleFlag == kPresent) {
        request.Byte(fields.tripleByte1).Byte(fields.tripleByte2).Byte(fields.tripleByte3);
    }
    return request;
}

}  // namespace velmora::gen2
