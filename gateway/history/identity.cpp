/*
 * Derives the pure identity URI of an EPC through the codec, and checks URI prefixes that come
 * from requests.
 */
#include "gateway/history/identity.h"

#include <velmora/epc.h>

#include "gateway/history/field_error.h"

namespace velmora::gateway::history {

std::string PureIdentityOf(const std::string& epc_hex) {
    velmora_epc epc;
    if (velmora_epc_decode_hex(epc_hex.data(), epc_hex.size(), &epc) != VELMORA_EPC_OK) return {};
    return epc.pure_uri;
}

std::string CheckPureUriPrefix(const std::string& text, const std::string& field) {
    static constexpr const char* kStart = "urn:epc:id:";
    static constexpr const char* kCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!%'()*+,-.:;=_";
    // rfind at position 0 tests only the start, so "urn:epc:id:" alone passes and "urn:epc:tag:"
    // is refused. The character set leaves out '~', which PrefixEnd needs to close the range above
    // every match.
    if (text.rfind(kStart, 0) != 0 || text.size() > kMaxPureUri ||
        text.find_first_not_of(kCharacters) != std::string::npos) {
        throw FieldError(field, field +
                                    " must be the start of a pure identity URI such as "
                                    "urn:epc:id:sgtin:0614141. (at most " +
                                    std::to_string(kMaxPureUri) +
                                    " letters, digits and !%'()*+,-.:;=_)");
    }
    return text;
}

}  // namespace velmora::gateway::history
