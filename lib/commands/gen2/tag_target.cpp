#include "gen2/tag_target.h"

namespace velmora::gen2 {

link::Request& TagTarget::Head(link::Request& request) const noexcept {
    if (MaskForm()) return request.Byte(kMaskForm);
    if (epcWords > kMaxEpcWords) return request.Refuse();
    return request.Byte(epcWords).Bytes(epc, std::size_t{2} * epcWords);
}

link::Request& TagTarget::Tail(link::Request& request) const noexcept {
    return MaskForm() ? mask.AppendTo(request) : request;
}

link::Request& WriteData(link::Request& request, std::uint8_t bank, const std::uint8_t* data,
                         std::size_t count) noexcept {
    return bank == kReservedBank ? request.Secret(data, count) : request.Bytes(data, count);
}

}  // namespace velmora::gen2
