// Reader-side Gen2 tag buffer: buffered inventory (0x18), read (0x72), clear (0x73), count
// (0x74), save length set (0x70) and read (0x71).
//
// Buffered records have the inventory record layout (L, ID, RSSI); with a save length n > 0
// only the first n ID bytes are kept (L = n). A tag is buffered once; 0x73 empties the buffer.
// 0x18 answers Status 0, Data: tags in the buffer (2 bytes, high first), tags seen in this
// round (2 bytes, high first). 0x72 answers frames of Data: number of records (1), records;
// every frame but the last has Status 3, the last Status 1 (an empty buffer: one frame, count 0).
#include <algorithm>

#include "sim/command_context.h"
#include "sim/gen2_inventory.h"

namespace velmora::sim {
namespace {

constexpr std::size_t kRecordBytesPerFrame = kMaxAnswerData - 1;

Bytes Truncated(const Bytes& record, std::uint8_t save_length) {
    const std::size_t id_length = record[0];
    if (save_length == 0 || save_length >= id_length) return record;
    Bytes kept{save_length};
    kept.insert(kept.end(), record.begin() + 1, record.begin() + 1 + save_length);
    kept.push_back(record.back());
    return kept;
}

void InventoryIntoBuffer(CommandContext& ctx) {
    const auto request = ParseInventoryRequest(ctx.data());
    if (!request) {
        ctx.Answer(status::kLengthError);
        return;
    }
    const InventoryRound round = RunGen2Inventory(ctx.state, *request, ctx.now);
    ctx.delay += round.duration;
    for (const Bytes& record : round.records) {
        ctx.state.gen2_buffer.Add(record, Truncated(record, ctx.settings().save_length));
    }
    Bytes data;
    AppendBigEndian16(data, static_cast<std::uint16_t>(ctx.state.gen2_buffer.count()));
    AppendBigEndian16(data, static_cast<std::uint16_t>(round.records.size()));
    ctx.Answer(status::kOk, data);
}

void ReadBuffer(CommandContext& ctx) {
    const auto groups = PackRecords(ctx.state.gen2_buffer.records(), kRecordBytesPerFrame);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Bytes data{static_cast<std::uint8_t>(groups[i].size())};
        for (const Bytes& record : groups[i])
            data.insert(data.end(), record.begin(), record.end());
        ctx.Answer(i + 1 < groups.size() ? status::kMoreFrames : status::kInventoryDone, data);
    }
}

void ClearBuffer(CommandContext& ctx) {
    ctx.state.gen2_buffer.Clear();
    ctx.Answer(status::kOk);
}

void GetBufferCount(CommandContext& ctx) {
    Bytes data;
    AppendBigEndian16(data, static_cast<std::uint16_t>(ctx.state.gen2_buffer.count()));
    ctx.Answer(status::kOk, data);
}

void SetSaveLength(CommandContext& ctx) {
    ctx.settings().save_length = ctx.data()[0];
    ctx.Answer(status::kOk);
}

void GetSaveLength(CommandContext& ctx) {
    const std::uint8_t data[] = {ctx.settings().save_length};
    ctx.Answer(status::kOk, data);
}

}  // namespace

void RegisterTagBufferCommands(CommandTable& table) {
    table.AddVariable(0x18, InventoryIntoBuffer, 2);
    table.Add(0x72, ReadBuffer, 0);
    table.Add(0x73, ClearBuffer, 0);
    table.Add(0x74, GetBufferCount, 0);
    table.Add(0x70, SetSaveLength, 1);
    table.Add(0x71, GetSaveLength, 0);
}

}  // namespace velmora::sim
