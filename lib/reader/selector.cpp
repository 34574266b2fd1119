#include "reader/selector.h"

namespace velmora::reader {

bool TargetOf(const velmora_selector* selector, Gen2Target* target, const char** message) noexcept {
    *target = Gen2Target{};
    if (selector == nullptr || selector->kind == VELMORA_SELECT_NONE) {
        *message = "no tag named: give an EPC, a mask, or VELMORA_SELECT_ANY explicitly";
        return false;
    }
    switch (selector->kind) {
        case VELMORA_SELECT_EPC:
            if (selector->epc_length == 0 || selector->epc_length % 2 != 0 ||
                selector->epc_length > sizeof selector->epc) {
                *message = "the selector's EPC must be 2 to 62 bytes, whole words";
                return false;
            }
            target->epc = selector->epc;
            target->epcWords = static_cast<unsigned char>(selector->epc_length / 2);
            return true;
        case VELMORA_SELECT_MASK:
            if (selector->mask.bit_length == 0 || selector->mask.bank > 3) {
                *message = "the selector's mask needs a bank 0-3 and a bit length 1-255";
                return false;
            }
            target->epcWords = 0xFF;
            target->maskBank = selector->mask.bank;
            target->maskAddress[0] = static_cast<unsigned char>(selector->mask.bit_address >> 8);
            target->maskAddress[1] = static_cast<unsigned char>(selector->mask.bit_address & 0xFF);
            target->maskBits = selector->mask.bit_length;
            target->maskBytes = selector->mask.bytes;
            return true;
        case VELMORA_SELECT_ANY:
            // An EPC of length 0 names whichever tag answers first.
            target->epc = selector->epc;
            target->epcWords = 0;
            return true;
        default:
            *message = "the selector's kind is not one of velmora_select";
            return false;
    }
}

void PasswordBytes(std::uint32_t password, unsigned char bytes[4]) noexcept {
    bytes[0] = static_cast<unsigned char>(password >> 24);
    bytes[1] = static_cast<unsigned char>(password >> 16);
    bytes[2] = static_cast<unsigned char>(password >> 8);
    bytes[3] = static_cast<unsigned char>(password);
}

}  // namespace velmora::reader
