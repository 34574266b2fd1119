// The pure identity URI of a stored EPC, and the check of a prefix of one from a request.
#pragma once

#include <string>

namespace velmora::gateway::history {

// urn:epc:id:sgtin:0614141.812345.6789 for an EPC of a GS1 scheme (upper-case hex); "" for any
// other EPC (a raw one, or one whose fields its scheme cannot carry).
std::string PureIdentityOf(const std::string& epc_hex);

// The longest pure identity URI the EPC codec writes, and so the longest useful prefix.
constexpr std::size_t kMaxPureUri = 263;

// A prefix of a pure identity URI: "urn:epc:id:" then at most kMaxPureUri characters in all,
// of those a pure identity URI holds (letters, digits and !%'()*+,-.:;=_). Returns it as
// given; throws FieldError(field, ...).
std::string CheckPureUriPrefix(const std::string& text, const std::string& field);

// The end of a prefix's range: every stored URI that begins with `prefix` sorts (byte by byte)
// in [prefix, PrefixEnd(prefix)), since '~' sorts above every character a URI holds.
inline std::string PrefixEnd(const std::string& prefix) {
    return prefix + "~";
}

}  // namespace velmora::gateway::history
