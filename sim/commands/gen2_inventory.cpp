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

void AnswerFrame(CommandContext& ctx, std::uint8_t frame_byte, const std::vector<Bytes>& records,
                 bool last) {
    Bytes data{frame_byte, static_cast<std::uint8_t>(records.size())};
    for (const Bytes& record : records)
        data.insert(data.end(), record.begin(), record.end());
    ctx.Answer(last ? status::kInventoryDone : status::kMoreFrames, data);
}

// A timed round answers as a reader does while it reads: a frame leaves as soon as it is full
// or the antenna changes, when its last tag has been read; the frame byte is the bit of the
// antenna its tags were read on (the scanned mask for a frame without tags); the last frame
// leaves when the round ends. No more than kMaxSilence passes without a frame (the host waits
// 1 s for the first byte): a frame then leaves with the records read so far, none perhaps.
constexpr Microseconds kMaxSilence = Milliseconds(500);

void AnswerTimedInventory(CommandContext& ctx, const InventoryRound& round) {
    std::vector<Bytes> records;
    std::size_t used = 0;
    std::uint8_t frame_byte = round.antenna_mask;
    Microseconds sent{0};
    auto flush = [&](Microseconds at, bool last) {
        AnswerFrame(ctx, records.empty() ? round.antenna_mask : frame_byte, records, last);
        ctx.frame_times.push_back(at);
        records.clear();
        used = 0;
        sent = at;
    };
    auto keep_talking_until = [&](Microseconds at) {
        while (at - sent > kMaxSilence)
            flush(sent + kMaxSilence, false);
    };
    for (std::size_t i = 0; i < round.records.size(); ++i) {
        const Bytes& record = round.records[i];
        const auto bit = static_cast<std::uint8_t>(1u << (round.antennas[i] - 1));
        if (!records.empty() && (used + record.size() > kRecordBytesPerFrame || bit != frame_byte))
            flush(round.read_at[i - 1], false);
        keep_talking_until(round.read_at[i]);
        records.push_back(record);
        used += record.size();
        frame_byte = bit;
    }
    keep_talking_until(round.duration);
    flush(round.duration, true);
}

void AnswerInventory(CommandContext& ctx, const InventoryRequest& request) {
    const InventoryRound round = RunGen2Inventory(ctx.state, request, ctx.now);
    if (round.timed) {
        AnswerTimedInventory(ctx, round);
        return;
    }
    const auto groups = PackRecords(round.records, kRecordBytesPerFrame);
    for (std::size_t i = 0; i < groups.size(); ++i)
        AnswerFrame(ctx, round.antenna_mask, groups[i], i + 1 == groups.size());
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
    InventoryRound round = RunGen2Inventory(ctx.state, InventoryRequest{}, ctx.now);
    if (round.timed) {  // the answer leaves when the first tag has been read
        ctx.delay += round.read_at.empty() ? round.duration : round.read_at.front();
    }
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
