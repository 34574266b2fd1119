// The identities a business event carries for its tag: the pure identity URI of the EPC
// (urn:epc:id:sgtin:0614141.812345.6789, ...) and its GS1 Digital Link URI
// (https://id.gs1.org/01/00614141123452/21/6789). An EPC no scheme decodes keeps its raw form
// (urn:epc:raw:96.x3034...) and has no Digital Link.
#pragma once

#include <string>

namespace velmora::gateway::business {

struct Identity {
    std::string uri;
    std::string digital_link;  // "" when the EPC has none
};

// epc_hex: upper-case hex of the EPC bank's EPC; base: the Digital Link's scheme and host.
Identity IdentityOf(const std::string& epc_hex, const std::string& digital_link_base);

}  // namespace velmora::gateway::business
