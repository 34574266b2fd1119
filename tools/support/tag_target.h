// How the tag commands name a Gen2 tag and its memory:
//   --epc HEX                     the tag with this EPC (whole words)
//   --mask BANK:ADDR:BITS:HEX     the tag whose BANK holds the BITS bits of HEX at bit ADDR
//   --any-tag                     whichever tag answers first (the commands that change a tag
//                                 require one of the three; reads take the first tag without)
// BANK is reserved, epc, tid or user (or 0-3); passwords are 8 hex digits.
#pragma once

#include <velmora/reader.h>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "support/hex.h"

namespace CLI {
class App;
}

namespace velmora::tool {

struct TagTargetText {
    std::string epc;
    std::string mask;
    bool any_tag = false;
};

// The library's parameters for the tag named.
struct TagTarget {
    std::array<std::uint8_t, 62> epc{};
    std::uint8_t epc_words = 0;  // 0xFF: the mask form
    std::uint8_t mask_bank = 1;
    std::array<std::uint8_t, 2> mask_address{};  // bit address, high byte first
    std::uint8_t mask_bits = 0;
    std::array<std::uint8_t, 32> mask_bytes{};
    std::string description;  // "tag E200...", "the first tag that answers"
    nlohmann::json naming;    // {"epc": ...}, {"mask": ...} or {"any_tag": true}
};

enum class Selector { kOptional, kRequired };
// --epc and --mask; with Selector::kRequired also --any-tag, one of the three required.
void AddTagTargetOptions(CLI::App& command, TagTargetText& text,
                         Selector selector = Selector::kOptional);
// Throws a UsageError; with Selector::kRequired when no tag is named.
TagTarget ResolveTagTarget(const TagTargetText& text, Selector selector = Selector::kOptional);

// reserved | epc | tid | user | 0-3; throws UsageError.
std::uint8_t ParseBank(const std::string& text);
const char* BankName(std::uint8_t bank);

// 8 hex digits; throws UsageError naming `option`.
std::array<std::uint8_t, 4> ParsePassword(const std::string& text, const char* option);
// The password as the reader API takes it (the first byte most significant).
std::uint32_t PasswordValue(const std::array<std::uint8_t, 4>& password);

// The reader API's selector for the tag named: by EPC, by mask, or whichever tag answers
// (the commands have already required a selector or --any-tag where they must).
velmora_selector SelectorOf(const TagTarget& target);

}  // namespace velmora::tool
