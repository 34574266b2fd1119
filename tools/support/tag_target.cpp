/*
 * Turns the text of the tag options into a TagTarget and that into the selector of the reader API.
 * ResolveTagTarget does the checking and throws on bad input, so SelectorOf and PasswordValue only
 * convert. The two halves meet in epc_words: 0 means whichever tag answers, 0xFF means the mask
 * fields apply, and other values give the EPC length in 16-bit words.
 */
#include "support/tag_target.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <vector>

#include "support/failure.h"

namespace velmora::tool {
namespace {

// Empty parts are kept, so "epc::16:E200" still gives four parts and an empty text gives one; a
// part count of four therefore means exactly three separators.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        // At the last part the length is npos minus start, which substr cuts down to the rest of
        // the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

// A name's position in the table is its bank number, so "user" and "3" both give 3. Names must
// match exactly, in lower case.
std::uint8_t ParseBank(const std::string& text) {
    static const char* const kNames[] = {"reserved", "epc", "tid", "user"};
    for (std::uint8_t i = 0; i < 4; ++i) {
        if (text == kNames[i]) return i;
    }
    if (const auto number = ParseNumber(text, 3)) return static_cast<std::uint8_t>(*number);
    throw UsageError("unknown memory bank '" + text + "': use reserved, epc, tid or user");
}

const char* BankName(std::uint8_t bank) {
    static const char* const kNames[] = {"reserved", "epc", "tid", "user"};
    return bank < 4 ? kNames[bank] : "bank?";
}

std::array<std::uint8_t, 4> ParsePassword(const std::string& text, const char* option) {
    const auto bytes = ParseHex(text);
    if (!bytes || bytes->size() != 4) {
        throw UsageError(std::string(option) + " needs 8 hex digits, e.g. 00000000");
    }
    return {(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
}

// The exclusions let the command line carry at most one way of naming a tag. With kOptional the
// --any-tag flag is not registered at all.
void AddTagTargetOptions(CLI::App& command, TagTargetText& text, Selector selector) {
    auto* epc = command.add_option("--epc", text.epc, "The tag with this EPC")->type_name("HEX");
    auto* mask = command
                     .add_option("--mask", text.mask,
                                 "The tag whose bank holds these bits at bit address ADDR, e.g. "
                                 "epc:32:16:E200")
                     ->type_name("BANK:ADDR:BITS:HEX")
                     ->excludes(epc);
    if (selector == Selector::kRequired) {
        command
            .add_flag("--any-tag", text.any_tag,
                      "Act on whichever tag answers first (without it, --epc or --mask is "
                      "required)")
            ->excludes(epc)
            ->excludes(mask);
    }
}

TagTarget ResolveTagTarget(const TagTargetText& text, Selector selector) {
    TagTarget target;
    if (!text.epc.empty()) {
        const auto epc = ParseHex(text.epc);
        // The upper limit is the size of target.epc, so the copy below cannot overrun. E2001234 is
        // 4 bytes and becomes 2 words; a 3-byte EPC is refused.
        if (!epc || epc->size() % 2 != 0 || epc->empty() || epc->size() > 62) {
            throw UsageError("--epc needs whole 16-bit words of hex (4 to 124 digits)");
        }
        std::copy(epc->begin(), epc->end(), target.epc.begin());
        target.epc_words = static_cast<std::uint8_t>(epc->size() / 2);
        target.description = "tag " + Hex(*epc);
        target.naming = {{"epc", Hex(*epc)}};
        return target;
    }
    if (!text.mask.empty()) {
        const auto parts = Split(text.mask, ':');
        if (parts.size() != 4)
            throw UsageError("--mask needs BANK:ADDR:BITS:HEX, e.g. epc:32:16:E200");
        // Cannot be mistaken for an EPC length, since 62 bytes make at most 31 words.
        target.epc_words = 0xFF;
        target.mask_bank = ParseBank(parts[0]);
        const auto address = ParseNumber(parts[1], 0xFFFF);
        const auto bits = ParseNumber(parts[2], 255);
        const auto bytes = ParseHex(parts[3]);
        if (!address) {
            throw UsageError("--mask: the bit address '" + parts[1] + "' must be 0 to 65535");
        }
        if (!bits) throw UsageError("--mask: the bit count '" + parts[2] + "' must be 0 to 255");
        // Rounds up to whole bytes: 12 bits need 2, 17 need 3. The largest count, 255, needs 32,
        // which just fills mask_bytes. Surplus hex bytes are accepted, but only the needed ones
        // are copied.
        const std::size_t needed = (*bits + 7) / 8;
        if (!bytes) {
            throw UsageError("--mask: '" + parts[3] +
                             "' is not hex: give the mask bits as hex digits, e.g. E200");
        }
        if (bytes->size() < needed) {
            throw UsageError("--mask: " + std::to_string(*bits) + " bits need " +
                             std::to_string(needed) + " hex bytes (" + std::to_string(needed * 2) +
                             " digits), '" + parts[3] + "' has " + std::to_string(bytes->size()));
        }
        // Bit address 288 (0x0120) is stored as 0x01, 0x20; SelectorOf joins the halves again in
        // the same order.
        target.mask_address = {static_cast<std::uint8_t>(*address >> 8),
                               static_cast<std::uint8_t>(*address & 0xFF)};
        target.mask_bits = static_cast<std::uint8_t>(*bits);
        std::copy(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(needed),
                  target.mask_bytes.begin());
        target.description = "the tag matching " + text.mask;
        target.naming = {{"mask", text.mask}};
        return target;
    }
    if (selector == Selector::kRequired && !text.any_tag) {
        throw UsageError(
            "name the tag with --epc HEX or --mask BANK:ADDR:BITS:HEX, or give --any-tag to "
            "act on whichever tag answers first");
    }
    // With kOptional this is reached without any flag. epc_words keeps its 0, which SelectorOf
    // maps to VELMORA_SELECT_ANY.
    target.description = "the first tag that answers";
    target.naming = {{"any_tag", true}};
    return target;
}

}  // namespace velmora::tool

namespace velmora::tool {

// The 0xFF cases must be tested before the EPC case, because 0xFF is also greater than 0 and would
// be taken as a length of 255 words.
velmora_selector SelectorOf(const TagTarget& target) {
    velmora_selector selector{};
    if (target.epc_words == 0xFF && target.mask_bits == 0) {
        selector.kind = VELMORA_SELECT_ANY;  // a mask of no bits matches every tag
    } else if (target.epc_words == 0xFF) {
        selector.kind = VELMORA_SELECT_MASK;
        selector.mask.bank = target.mask_bank;
        selector.mask.bit_address =
            static_cast<std::uint16_t>((target.mask_address[0] << 8) | target.mask_address[1]);
        selector.mask.bit_length = target.mask_bits;
        std::copy(target.mask_bytes.begin(), target.mask_bytes.end(), selector.mask.bytes);
    } else if (target.epc_words > 0) {
        selector.kind = VELMORA_SELECT_EPC;
        // Words back to bytes: 6 words copy 12 bytes.
        selector.epc_length = static_cast<std::uint8_t>(target.epc_words * 2);
        std::copy(target.epc.begin(), target.epc.begin() + selector.epc_length, selector.epc);
    } else {
        selector.kind = VELMORA_SELECT_ANY;
    }
    return selector;
}

std::uint32_t PasswordValue(const std::array<std::uint8_t, 4>& password) {
    // Each shifted byte is widened first, as a byte of 0x80 or more shifted by 24 would not fit a
    // signed int. Bytes 12 34 56 78 give 0x12345678.
    return (std::uint32_t{password[0]} << 24) | (std::uint32_t{password[1]} << 16) |
           (std::uint32_t{password[2]} << 8) | password[3];
}

}  // namespace velmora::tool
