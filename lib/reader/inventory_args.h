// The request bytes of an inventory (Inventory_G2, InventoryBuffer_G2) from the reader API's
// options: leading bytes, mask block, TID block, and the three-byte block.
#pragma once

#include <cstdint>

#include <velmora/reader.h>

namespace velmora::reader {

struct InventoryArgs {
    unsigned char q, session;
    unsigned char maskBank, maskAddress[2], maskBits;
    const unsigned char* maskBytes;
    unsigned char maskFlag;
    unsigned char tidAddress, tidWords, tidFlag;
    unsigned char target, antennas, scanUnits, tripleFlag;
};

// The caller's options over the defaults: all of them when `options` is null, the fields
// beyond its `size` when it is an older, shorter structure (size 0 counts as the whole).
velmora_inventory_options InventoryOptionsOrDefaults(
    const velmora_inventory_options* options) noexcept;

// Null when the options are fine, else a message saying what is wrong.
const char* CheckInventoryOptions(const velmora_inventory_options& options) noexcept;

// `reader_scan_ms`: the reader's scan time, used when the options leave it at 0.
InventoryArgs InventoryArgsOf(const velmora_inventory_options& options,
                              std::uint16_t reader_scan_ms) noexcept;

}  // namespace velmora::reader
