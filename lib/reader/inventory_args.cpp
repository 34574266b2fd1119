/*
 * Prepares an inventory request in three steps: fill in missing options, check their ranges,
 * convert them to request bytes. The check has to come before the conversion, which narrows the
 * scan time to one byte without testing it. The mask bytes are not copied, so they must outlive
 * the returned arguments.
 */
#include "reader/inventory_args.h"

#include <algorithm>
#include <cstring>

namespace velmora::reader {

velmora_inventory_options InventoryOptionsOrDefaults(
    const velmora_inventory_options* options) noexcept {
    velmora_inventory_options merged = VELMORA_INVENTORY_OPTIONS_INIT;
    if (options != nullptr) {
        // A size of 0 (a zeroed structure whose size was not set) takes the whole structure.
        const std::size_t given = options->size == 0 ? sizeof merged : options->size;
        // A structure longer than this one is cut to the known size.
        std::memcpy(&merged, options, std::min<std::size_t>(given, sizeof merged));
        merged.size = sizeof merged;
    }
    return merged;
}

const char* CheckInventoryOptions(const velmora_inventory_options& o) noexcept {
    if (o.q > 15 || o.session > 3 || o.target > 1) {
        return "inventory options: q is 0-15, session 0-3, target 0 (A) or 1 (B)";
    }
    // 25500 ms is 255 units of 100 ms, the largest count one byte holds.
    if (o.scan_time_ms > 25500) return "inventory options: scan_time_ms is at most 25500";
    if (o.use_mask && (o.mask.bit_length == 0 || o.mask.bank > 3)) {
        return "inventory options: a mask needs a bank 0-3 and a bit length 1-255";
    }
    return nullptr;
}

InventoryArgs InventoryArgsOf(const velmora_inventory_options& o,
                              std::uint16_t reader_scan_ms) noexcept {
    InventoryArgs a{};
    a.q = o.q;
    a.session = o.session;
    a.maskBank = o.mask.bank;
    // High byte first: bit address 0x0120 becomes 0x01, 0x20.
    a.maskAddress[0] = static_cast<unsigned char>(o.mask.bit_address >> 8);
    a.maskAddress[1] = static_cast<unsigned char>(o.mask.bit_address & 0xFF);
    a.maskBits = o.mask.bit_length;
    a.maskBytes = o.mask.bytes;
    a.maskFlag = o.use_mask ? 1 : 0;
    a.tidAddress = o.tid_address;
    a.tidWords = o.tid_words;
    a.tidFlag = o.tid_words > 0 ? 1 : 0;
    a.target = o.target;
    a.antennas = o.antenna_mask;
    // The caller's time rounds up, so 50 ms gives 1 unit and 150 ms gives 2; the reader's own
    // rounds down.
    a.scanUnits = static_cast<unsigned char>(o.scan_time_ms != 0 ? (o.scan_time_ms + 99) / 100
                                                                 : reader_scan_ms / 100);
    // The three-byte block goes with every mask, so that the reader never takes a short
    // mask for the TID block.
    a.tripleFlag = o.use_mask || o.antenna_mask != 0 || o.scan_time_ms != 0 || o.target != 0;
    return a;
}

}  // namespace velmora::reader
