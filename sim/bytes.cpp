/*
 * Converts between hex text and byte buffers by delegating to the hex codec.
 */
#include "sim/bytes.h"

#include "codecs/hex/hex.h"

namespace velmora::sim {
bool ParseHex(std::string_view text, Bytes& out) {
    std::optional<Bytes> bytes = hex::Parse(text, {.separators = hex::Separators::Anywhere});
    // On malformed text `out` keeps its previous contents.
    if (!bytes) return false;
    out = std::move(*bytes);
    return true;
}

std::string ToHex(ByteView bytes) {
    return hex::Text(bytes.data(), bytes.size());
}

}  // namespace velmora::sim
