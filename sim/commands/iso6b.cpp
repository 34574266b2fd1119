// ISO 18000-6B: single inventory (0x50), group-select inventory (0x51), read (0x52), write
// (0x53), lock query (0x54), lock (0x55). Addresses and lengths count bytes.
//
// 0x50: Status 0, Data: number of tags (1), then the 10-byte record of the first tag: UID (8),
//       RSSI (1), antenna number (1); Status 0xFB (no Data) when no tag answers.
// 0x51: Status 0, Data: antenna mask scanned (1), number of UIDs (1), UIDs (8 bytes each, at
//       most 31); Status 0xFB (no Data) when none matches; 0xFF for a condition above 3.
// 0x54: Data[0] 1 when the byte is locked, 0 when not.
//
// With a timed inventory (--realistic) 0x50 and 0x51 take the time of a round read antenna by
// antenna (sim/README.md, "Inventory timing"); 0x50 answers when its first tag was read.
#include <algorithm>

#include "sim/command_context.h"
#include "sim/inventory_timing.h"

namespace velmora::sim {
namespace {

constexpr std::size_t kMaxUidsPerFrame = (kMaxAnswerData - 2) / 8;

std::array<std::uint8_t, 8> UidAt(const Bytes& data, std::size_t at) {
    std::array<std::uint8_t, 8> uid{};
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(at),
              data.begin() + static_cast<std::ptrdiff_t>(at + 8), uid.begin());
    return uid;
}

// Finds the tag named by the UID at Data[1..8]; answers 0xFB when it is not there.
Iso6bTag* FindTag(CommandContext& ctx) {
    Iso6bTag* tag = ctx.state.field.FindByUid(UidAt(ctx.data(), 1), ctx.settings().antenna_mask);
    if (!tag) ctx.Answer(status::kNoTag);
    return tag;
}

// The tags that answer an inventory, in field order; a timed round lists them antenna by antenna
// in scan order, only those whose reads fit the scan time, and says when the reads complete.
// 6B's anti-collision is a binary tree with no Q to ask for: the round is planned at the Q
// whose 2^Q slots first cover the busiest antenna's tags, about what such a tree spends.
struct Iso6bRound {
    std::vector<const Iso6bTag*> tags;
    Microseconds first_read{0};
    Microseconds duration{0};
};

template <typename Selected>
Iso6bRound RunIso6bRound(CommandContext& ctx, const Selected& selected) {
    Iso6bRound round;
    const std::uint8_t mask = ctx.settings().antenna_mask;
    if (!ctx.state.options.timed_inventory) {
        for (const Iso6bTag& tag : ctx.state.field.iso6b) {
            if (TagField::Answers(tag, mask) && selected(tag)) round.tags.push_back(&tag);
        }
        return round;
    }
    std::vector<std::size_t> per_antenna;
    std::size_t busiest = 0;
    for (std::uint8_t antenna = 1; antenna <= ctx.state.options.antennas; ++antenna) {
        const auto bit = static_cast<std::uint8_t>(1u << (antenna - 1));
        if (!(mask & bit)) continue;
        std::size_t reads = 0;
        for (const Iso6bTag& tag : ctx.state.field.iso6b) {
            if (!TagField::Answers(tag, bit) || !selected(tag)) continue;
            round.tags.push_back(&tag);
            ++reads;
        }
        per_antenna.push_back(reads);
        busiest = std::max(busiest, reads);
    }
    unsigned q = 0;
    while ((std::size_t{1} << q) < busiest && q < 15)
        ++q;
    const RoundPlan plan = PlanRound(ctx.state.options.timing, q, per_antenna,
                                     ScanTimeLimit(ctx.settings().scan_time));
    round.tags.resize(plan.read_at.size());
    round.first_read = plan.read_at.empty() ? plan.duration : plan.read_at.front();
    round.duration = plan.duration;
    return round;
}

bool InRange(CommandContext& ctx, const Iso6bTag& tag, std::size_t address, std::size_t count) {
    if (address + count <= tag.memory.size()) return true;
    ctx.AnswerTagError(tag_error::kMemoryOverrun);
    return false;
}

void InventorySingle(CommandContext& ctx) {
    const Iso6bRound round = RunIso6bRound(ctx, [](const Iso6bTag&) { return true; });
    ctx.delay += round.first_read;
    if (round.tags.empty()) {
        ctx.Answer(status::kNoTag);
        return;
    }
    const Iso6bTag& tag = *round.tags.front();
    Bytes data{1};
    data.insert(data.end(), tag.uid.begin(), tag.uid.end());
    data.push_back(tag.rssi);
    data.push_back(tag.antenna);
    ctx.Answer(status::kOk, data);
}

// condition; start address; byte mask; compare data (8)
void InventoryMultiple(CommandContext& ctx) {
    const Bytes& data = ctx.data();
    if (data[0] > iso6b_condition::kLower) {
        ctx.Answer(status::kParameterError);
        return;
    }
    const auto compare = UidAt(data, 3);
    const Iso6bRound round = RunIso6bRound(ctx, [&](const Iso6bTag& tag) {
        return Iso6bGroupSelect(tag, data[0], data[1], data[2], compare);
    });
    ctx.delay += round.duration;
    Bytes uids;
    std::uint8_t count = 0;
    for (const Iso6bTag* tag : round.tags) {
        if (count == kMaxUidsPerFrame) break;
        uids.insert(uids.end(), tag->uid.begin(), tag->uid.end());
        ++count;
    }
    if (count == 0) {
        ctx.Answer(status::kNoTag);
        return;
    }
    Bytes answer{ctx.settings().antenna_mask, count};
    answer.insert(answer.end(), uids.begin(), uids.end());
    ctx.Answer(status::kOk, answer);
}

// start address; UID (8); byte count
void Read(CommandContext& ctx) {
    Iso6bTag* tag = FindTag(ctx);
    if (!tag) return;
    const std::size_t address = ctx.data()[0], count = ctx.data()[9];
    if (count > kMaxAnswerData) {
        ctx.Answer(status::kParameterError);
        return;
    }
    if (!InRange(ctx, *tag, address, count)) return;
    ctx.Answer(status::kOk, ByteView(tag->memory.data() + address, count));
}

// start address; UID (8); data (N)
void Write(CommandContext& ctx) {
    Iso6bTag* tag = FindTag(ctx);
    if (!tag) return;
    const std::size_t address = ctx.data()[0];
    const std::size_t count = ctx.data().size() - 9;
    if (!InRange(ctx, *tag, address, count)) return;
    for (std::size_t i = address; i < address + count; ++i) {
        if (tag->locked[i]) {
            ctx.AnswerTagError(tag_error::kMemoryLocked);
            return;
        }
    }
    std::copy(ctx.data().begin() + 9, ctx.data().end(),
              tag->memory.begin() + static_cast<std::ptrdiff_t>(address));
    ctx.Answer(status::kOk);
}

// address; UID (8)
void Lock(CommandContext& ctx) {
    Iso6bTag* tag = FindTag(ctx);
    if (!tag) return;
    const std::size_t address = ctx.data()[0];
    if (!InRange(ctx, *tag, address, 1)) return;
    tag->locked[address] = true;
    ctx.Answer(status::kOk);
}

void CheckLock(CommandContext& ctx) {
    Iso6bTag* tag = FindTag(ctx);
    if (!tag) return;
    const std::size_t address = ctx.data()[0];
    if (!InRange(ctx, *tag, address, 1)) return;
    const std::uint8_t data[] = {static_cast<std::uint8_t>(tag->locked[address] ? 1 : 0)};
    ctx.Answer(status::kOk, data);
}

}  // namespace

void RegisterIso6bCommands(CommandTable& table) {
    table.Add(0x50, InventorySingle, 0);
    table.Add(0x51, InventoryMultiple, 11);
    table.Add(0x52, Read, 10);
    table.AddVariable(0x53, Write, 9);
    table.Add(0x54, CheckLock, 9);
    table.Add(0x55, Lock, 9);
}

}  // namespace velmora::sim
