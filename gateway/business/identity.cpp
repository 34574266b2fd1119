#include "gateway/business/identity.h"

#include <cctype>

namespace velmora::gateway::business {

Identity IdentityOf(const std::string& epc_hex, const std::string& digital_link_base) {
    (void)digital_link_base;
    Identity identity;
    std::string hex;
    for (const char c : epc_hex) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0)
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (hex.empty()) hex = "0";
    identity.uri = "urn:epc:raw:" + std::to_string(hex.size() * 4) + ".x" + hex;
    return identity;
}

}  // namespace velmora::gateway::business
