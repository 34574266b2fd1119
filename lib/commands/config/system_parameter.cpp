// The system parameter record, in its two lengths. Data 6 to 41 is the tag mask block that
// SetMask sends, with its mask bytes at the full 32.
#include <velmora.h>

#include <iterator>

#include "config/commands.h"
#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/transaction.h"

using namespace velmora::link;

namespace {

constexpr Command kGetSystemParameter{.code = 0x36, .addressBack = AddressBack::Never};
// The short record (42 Data bytes) lacks the last three fields.
constexpr std::uint8_t kShortRecordLen = 47;
constexpr std::size_t kMaskBytes = 32;

}  // namespace

int velmora::commands::GetSystemParameter(unsigned char* address, unsigned char* field0,
                                          unsigned char* field1, unsigned char* field2,
                                          unsigned char* field3, unsigned char* field4,
                                          unsigned char* field5, unsigned char* mask_bank,
                                          unsigned short* mask_address, unsigned char* mask_bits,
                                          unsigned char* mask, unsigned char* field42,
                                          unsigned char* field43, unsigned char* field44,
                                          const ExchangeContext& context) {
    if (AnyNull(address, field0, field1, field2, field3, field4, field5, mask_bank, mask_address,
                mask_bits, mask, field42, field43, field44)) {
        return kParameterError;
    }
    return Transact(kGetSystemParameter, address, context, Request{}, [&](const Reply& reply) {
        unsigned char* const leading[] = {field0, field1, field2,   field3,
                                          field4, field5, mask_bank};
        for (std::size_t i = 0; i < std::size(leading); ++i)
            *leading[i] = reply.Data(i);
        // The two address bytes as they lie in the frame, into the output's two bytes.
        reply.CopyData(7, 2, reinterpret_cast<std::uint8_t*>(mask_address));
        *mask_bits = reply.Data(9);
        reply.CopyData(10, kMaskBytes, mask);
        if (reply.Len() == kShortRecordLen) {
            *field42 = 0;
            return;
        }
        *field42 = reply.Data(42);
        *field43 = reply.Data(43);
        *field44 = reply.Data(44);
    });
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int GetSystemParameter(unsigned char* address, unsigned char* field0, unsigned char* field1,
                       unsigned char* field2, unsigned char* field3, unsigned char* field4,
                       unsigned char* field5, unsigned char* mask_bank,
                       unsigned short* mask_address, unsigned char* mask_bits, unsigned char* mask,
                       unsigned char* field42, unsigned char* field43, unsigned char* field44,
                       int handle) {
    return OnTableLink<velmora::commands::GetSystemParameter>(
        handle, address, field0, field1, field2, field3, field4, field5, mask_bank, mask_address,
        mask_bits, mask, field42, field43, field44);
}
