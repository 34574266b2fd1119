// How a Gen2 tag-access request names its tag. With an EPC length of 0 to 31 words the
// EPC length byte is followed by the EPC itself; with the length 0xFF the tag is chosen
// by a mask block that closes the request Data instead. Other lengths (32 to 254) are
// refused before anything is sent.
//
//   Request request;
//   tag.WriteInto(request, [&](Request& fields) {
//       fields.Byte(bank).Byte(wordAddress).Byte(wordCount).Secret(password, 4);
//   });
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/api_lock.h"
#include "link/result_codes.h"
#include "link/transaction.h"

#include "link/exchange_context.h"

namespace velmora::gen2 {

inline constexpr std::uint8_t kMaskForm = 0xFF;
inline constexpr std::uint8_t kMaxEpcWords = 31;
inline constexpr std::size_t kPasswordBytes = 4;
inline constexpr std::uint8_t kReservedBank = 0;  // the bank that holds the passwords

// The mask block: bank, the two start-address bytes as they lie at `address`, the bit
// length, then bit length / 8 (rounded up) mask bytes.
struct TagMask {
    std::uint8_t bank;
    const std::uint8_t* address;
    std::uint8_t bits;
    const std::uint8_t* bytes;

    link::Request& AppendTo(link::Request& request) const noexcept {
        return request.Mask(bank, address, bits, bytes);
    }
};

struct TagTarget {
    const std::uint8_t* epc;  // 2 x epcWords bytes, read in the EPC form only
    std::uint8_t epcWords;
    TagMask mask;  // read in the mask form only

    bool MaskForm() const noexcept { return epcWords == kMaskForm; }

    // Names the tag in `request`: the EPC length byte (and in the EPC form the EPC), then
    // the fields that `write_fields(request)` writes, then in the mask form the mask block.
    // The one way a command writes its tag, so the mask block cannot be left out.
    template <typename WriteFields>
    void WriteInto(link::Request& request, WriteFields&& write_fields) const noexcept {
        Head(request);
        write_fields(request);
        Tail(request);
    }

  private:
    // The EPC length byte and, in the EPC form, the EPC bytes; refuses the request for an
    // EPC length of 32 to 254.
    link::Request& Head(link::Request& request) const noexcept;
    // The mask block in the mask form; nothing in the EPC form.
    link::Request& Tail(link::Request& request) const noexcept;
};

// A tag access whose answer carries nothing for the caller but the tag's error code: the
// request names `tag` around the fields `write_fields` writes (TagTarget::WriteInto).
template <typename WriteFields>
int TransactOnTag(const link::Command& command, std::uint8_t* address, const TagTarget& tag,
                  std::uint32_t* error_code, const link::ExchangeContext& context,
                  WriteFields&& write_fields) {
    if (link::AnyNull(error_code)) return link::kParameterError;
    link::Request request;
    tag.WriteInto(request, write_fields);
    return link::Transact(command, address, context, request, error_code);
}

// Write data: hidden from the frame log when it goes to the bank holding the passwords.
link::Request& WriteData(link::Request& request, std::uint8_t bank, const std::uint8_t* data,
                         std::size_t count) noexcept;

// The tag-access exchange: one frame each way, Status 0xFC hands the tag's error code out
// (Data byte 0), Status 0 writes 0xFFFFFFFF to it.
constexpr link::Command TagAccess(std::uint8_t code,
                                  link::ScanTime scan_time = link::ScanTime::Lowered,
                                  link::AddressBack address_back = link::AddressBack::Never) {
    return link::Command{.code = code,
                         .scanTime = scan_time,
                         .status = link::StatusRule::TagError,
                         .addressBack = address_back};
}

}  // namespace velmora::gen2
