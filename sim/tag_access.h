// How a Gen2 tag-access request names its tag: an EPC length byte E and 2E EPC bytes (an
// empty EPC, E = 0, names the first tag that answers), or E = 0xFF and a mask block at the
// end of the Data, behind the command's own fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/bytes.h"
#include "sim/command_context.h"
#include "sim/tag_mask.h"

namespace velmora::sim {

inline constexpr std::uint8_t kMaskForm = 0xFF;

struct TagAddress {
    Bytes epc;
    std::optional<TagMask> mask;
    std::size_t fields_at = 0;  // where the command's own fields start in the Data
};

// Reads the address whose E byte is at `at`; the command's own fields take `fields_length`
// bytes. Nothing when the Data length does not fit.
std::optional<TagAddress> ParseTagAddress(ByteView data, std::size_t at, std::size_t fields_length);

Gen2Tag* FindTarget(ReaderState& state, const TagAddress& address);

std::array<std::uint8_t, 4> PasswordAt(ByteView data, std::size_t at);

// Parses the address and finds the tag; on failure answers (length error, no tag) and
// returns null.
Gen2Tag* LocateTag(CommandContext& ctx, std::size_t at, std::size_t fields_length,
                   TagAddress& address);

// Parses the address, finds the tag and checks its access password (at `password_at`, counted from
// the start of the command's own fields). On failure answers (length error, no tag, wrong
// password) and returns null; on success returns the tag and whether it is secured.
Gen2Tag* OpenTag(CommandContext& ctx, std::size_t at, std::size_t fields_length,
                 std::size_t password_at, TagAddress& address, bool& secured);

}  // namespace velmora::sim
