/*
 * Keeps a fixed table of chips and builds a tag's TID from the chip's prefix and a hash of the
 * tag's EPC.
 */
#include "sim/gen2_chips.h"

#include <array>

namespace velmora::sim {
namespace {

// Every one has a 96-bit TID: six words.
constexpr std::array<Gen2Chip, 5> kChips{{
    {"monza_r6", "E28011602000", 6},
    {"monza_r6p", "E28011702000", 6},
    {"monza4qt", "E28011052000", 6, true},
    {"ucode8", "E28068942000", 6},
    {"higgs3", "E2003412", 8},
}};

// Handles digits and capital letters only, so prefixes in the table must be in capitals: 'E' gives
// 14.
std::uint8_t Nibble(char c) {
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10);
}

}  // namespace

const Gen2Chip* FindGen2Chip(std::string_view name) {
    for (const Gen2Chip& chip : kChips)
        if (chip.name == name) return &chip;
    return nullptr;
}

const Gen2Chip& DefaultGen2Chip() {
    // The default is whichever chip stands first, so the order of the table matters.
    return kChips[0];
}

std::string Gen2ChipNames() {
    std::string names;
    for (const Gen2Chip& chip : kChips) {
        if (!names.empty()) names += ", ";
        names += chip.name;
    }
    return names;
}

Bytes Gen2ChipTid(const Gen2Chip& chip, ByteView epc) {
    Bytes tid;
    for (std::size_t i = 0; i + 1 < chip.tid_prefix.size(); i += 2)
        tid.push_back(static_cast<std::uint8_t>(Nibble(chip.tid_prefix[i]) << 4 |
                                                Nibble(chip.tid_prefix[i + 1])));
    std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a over the EPC
    for (const std::uint8_t byte : epc) {
        hash ^= byte;
        hash *= 0x100000001B3ull;
    }
    // High byte first, from the low end of the hash: 6 serial bytes use shifts 40 down to 0. More
    // than 8 would shift by 64 or more, which is undefined.
    for (std::size_t i = 0; i < chip.serial_bytes; ++i)
        tid.push_back(static_cast<std::uint8_t>(hash >> (8 * (chip.serial_bytes - 1 - i))));
    return tid;
}

}  // namespace velmora::sim
