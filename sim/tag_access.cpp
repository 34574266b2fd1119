/*
 * Finds the tag a request names and checks its password. OpenTag builds on LocateTag, which parses
 * the Data and then searches the field under the current antenna mask. The first step that fails
 * answers the host and gives null, so the caller must not answer again.
 */
#include "sim/tag_access.h"

namespace velmora::sim {

std::optional<TagAddress> ParseTagAddress(ByteView data, std::size_t at,
                                          std::size_t fields_length) {
    if (data.size() <= at) return std::nullopt;
    TagAddress address;
    const std::uint8_t words = data[at];
    if (words == kMaskForm) {
        address.fields_at = at + 1;
        if (data.size() < address.fields_at + fields_length) return std::nullopt;
        const ByteView rest = data.subspan(address.fields_at + fields_length);
        address.mask = TagMask::Parse(rest);
        // The mask block must end exactly where the Data does; bytes left over are a length error.
        if (!address.mask || address.mask->WireSize() != rest.size()) return std::nullopt;
        return address;
    }
    const std::size_t epc_bytes = std::size_t{words} * 2;
    // With `at` 0 and an E of 6, the EPC fills bytes 1 to 12 and the fields start at 13. The
    // length test precedes the copy, which would otherwise read past short Data.
    address.fields_at = at + 1 + epc_bytes;
    if (data.size() != address.fields_at + fields_length) return std::nullopt;
    address.epc.assign(data.begin() + static_cast<std::ptrdiff_t>(at + 1),
                       data.begin() + static_cast<std::ptrdiff_t>(address.fields_at));
    return address;
}

Gen2Tag* FindTarget(ReaderState& state, const TagAddress& address) {
    if (address.mask) return state.field.FindByMask(*address.mask, state.settings.antenna_mask);
    return state.field.FindByEpc(address.epc, state.settings.antenna_mask);
}

std::array<std::uint8_t, 4> PasswordAt(ByteView data, std::size_t at) {
    return {data[at], data[at + 1], data[at + 2], data[at + 3]};
}

Gen2Tag* LocateTag(CommandContext& ctx, std::size_t at, std::size_t fields_length,
                   TagAddress& address) {
    auto parsed = ParseTagAddress(ctx.data(), at, fields_length);
    if (!parsed) {
        ctx.Answer(status::kLengthError);
        return nullptr;
    }
    address = std::move(*parsed);
    Gen2Tag* tag = FindTarget(ctx.state, address);
    if (!tag) ctx.Answer(status::kNoTag);
    return tag;
}

Gen2Tag* OpenTag(CommandContext& ctx, std::size_t at, std::size_t fields_length,
                 std::size_t password_at, TagAddress& address, bool& secured) {
    Gen2Tag* tag = LocateTag(ctx, at, fields_length, address);
    if (!tag) return nullptr;
    // PasswordAt checks no bounds, and the parse vouches for `fields_length` bytes only, so
    // password_at + 4 must not exceed that.
    const auto state = Authenticate(*tag, PasswordAt(ctx.data(), address.fields_at + password_at));
    // Empty means a refused password; a held false is a pass with the tag not secured.
    if (!state) {
        ctx.AnswerTagError(tag_error::kWrongPassword);
        return nullptr;
    }
    secured = *state;
    return tag;
}

}  // namespace velmora::sim
