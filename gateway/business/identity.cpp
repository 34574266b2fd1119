#include "gateway/business/identity.h"

#include <velmora/epc.h>

namespace velmora::gateway::business {

// The pure identity URI and the Digital Link of a GS1 EPC; anything else goes out as its raw
// URI (urn:epc:raw:...), which EPCIS takes as an EPC too.
Identity IdentityOf(const std::string& epc_hex, const std::string& digital_link_base) {
    Identity identity;
    velmora_epc epc{};
    if (velmora_epc_decode_hex(epc_hex.data(), epc_hex.size(), &epc) != VELMORA_EPC_OK) {
        identity.uri = epc.raw_uri;
        return identity;
    }
    identity.uri = epc.pure_uri;
    char link[512];
    if (velmora_epc_digital_link(&epc,
                                 digital_link_base.empty() ? nullptr : digital_link_base.c_str(),
                                 link, sizeof link) == VELMORA_EPC_OK) {
        identity.digital_link = link;
    }
    return identity;
}

}  // namespace velmora::gateway::business
