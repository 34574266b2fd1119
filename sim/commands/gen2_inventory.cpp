// Gen2 inventories: full inventory (0x01), fast inventory (0x00), single-tag inventory (0x0F).
//
// 0x01 and 0x00 answer with as many frames as the records need: every frame but the last has
// Status 3, the last Status 1. Frame Data: antenna mask scanned (1 byte), number of records in
// this frame (1 byte), the records (see sim/gen2_inventory.h).
#include "sim/gen2_inventory.h"
#include "sim/command_context.h"

namespace velmora::sim {
namespace {

constexpr std::size_t kRecordBytesPerFrame = kMaxAnswerData - 2;

void AnswerInventory(CommandContext& ctx, const InventoryRequest& request) {
    const InventoryRound round = RunGen2Inventory(ctx.state, request);
    const auto groups = PackRecords(round.records, kRecordBytesPerFrame);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Bytes data{round.antenna_mask, static_cast<std::uint8_t>(groups[i].size())};
        for (const Bytes& record : groups[i])
            data.insert(data.end(), record.begin(), record.end());
        ctx.Answer(i + 1 < groups.size() ? status::kMoreFrames : status::kInventoryDone, data);
    }
}

void Inventory(CommandContext& ctx) {
    const auto request = ParseInventoryRequest(ctx.data());
    if (!request) {
        ctx.Answer(status::kLengthError);
        return;
    }
    AnswerInventory(ctx, *request);
}

// Data: Q value, session, target, antenna mask, scan time.
void FastInventory(CommandContext& ctx) {
    InventoryRequest request;
    request.q = ctx.data()[0];
    request.session = ctx.data()[1];
    request.extra = std::array<std::uint8_t, 3>{ctx.data()[2], ctx.data()[3], ctx.data()[4]};
    AnswerInventory(ctx, request);
}

// Status 1, Data: number of tags (1), the first answering tag's record; Status 0xFB when no
// tag answers.
void SingleTagInventory(CommandContext& ctx) {
    InventoryRound round = RunGen2Inventory(ctx.state, InventoryRequest{});
    if (round.records.empty()) {
        ctx.Answer(status::kNoTag);
        return;
    }
    Bytes data{1};
    data.insert(data.end(), round.records.front().begin(), round.records.front().end());
    ctx.Answer(status::kInventoryDone, data);
}

}  // namespace

void RegisterGen2InventoryCommands(CommandTable& table) {
    table.AddVariable(0x01, Inventory, 2);
    table.Add(0x00, FastInventory, 5);
    table.Add(0x0F, SingleTagInventory, 0);
}

}  // namespace velmora::sim
