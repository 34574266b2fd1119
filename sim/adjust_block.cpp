/*
 * Flattens a calibration record into the adjustment block. Offsets follow from append order alone,
 * so moving an append or resizing an array shifts the fields behind it.
 */
#include "sim/adjust_block.h"

namespace velmora::sim {

Bytes ComposeAdjustBlock(const Calibration& c) {
    Bytes block(c.dac_power_list.begin(), c.dac_power_list.end());
    block.push_back(c.dac);
    AppendLittleEndian16(block, c.dc_offset);
    block.push_back(c.qs_first);
    block.push_back(c.qs_second);
    for (std::uint32_t value : c.a_values)
        AppendLittleEndian32(block, value);
    block.insert(block.end(), c.auto_table.begin(), c.auto_table.end());
    return block;
}

}  // namespace velmora::sim
