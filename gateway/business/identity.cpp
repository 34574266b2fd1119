#include "gateway/business/identity.h"

#include <cctype>

// The EPC codec of the library (velmora/epc.h) gives the pure identity and the Digital Link;
// a build whose library has no codec yet writes every EPC in its raw form.
#if __has_include(<velmora/epc.h>)
#include <velmora/epc.h>
#define VELMORA_BUSINESS_HAVE_EPC_CODEC 1
#endif

namespace velmora::gateway::business {
namespace {

std::string RawUri(const std::string& epc_hex) {
    std::string hex;
    for (const char c : epc_hex) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0)
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (hex.empty()) hex = "0";
    return "urn:epc:raw:" + std::to_string(hex.size() * 4) + ".x" + hex;
}

}  // namespace

Identity IdentityOf(const std::string& epc_hex, const std::string& digital_link_base) {
    Identity identity;
#ifdef VELMORA_BUSINESS_HAVE_EPC_CODEC
    velmora_epc epc{};
    if (velmora_epc_decode_hex(epc_hex.data(), epc_hex.size(), &epc) == VELMORA_EPC_OK) {
        identity.uri = epc.pure_uri;
        char link[512];
        if (velmora_epc_digital_link(
                &epc, digital_link_base.empty() ? nullptr : digital_link_base.c_str(), link,
                sizeof link) == VELMORA_EPC_OK) {
            identity.digital_link = link;
        }
        return identity;
    }
#else
    (void)digital_link_base;
#endif
    identity.uri = RawUri(epc_hex);
    return identity;
}

}  // namespace velmora::gateway::business
