#include "sim/gen2_inventory.h"

#include <algorithm>

#include "codecs/frame/frame.h"
#include "sim/field_model.h"

namespace velmora::sim {
namespace {
bool IsBlockLength(std::size_t n) {
    return n == 0 || n == 2 || n == 3 || n == 5;
}

void TakeBlocks(InventoryRequest& request, ByteView rest) {
    std::size_t at = 0;
    if (rest.size() == 2 || rest.size() == 5) {
        request.tid = std::array<std::uint8_t, 2>{rest[0], rest[1]};
        at = 2;
    }
    if (rest.size() == 3 || rest.size() == 5) {
        request.extra = std::array<std::uint8_t, 3>{rest[at], rest[at + 1], rest[at + 2]};
    }
}
}  // namespace

std::optional<InventoryRequest> ParseInventoryRequest(ByteView data) {
    if (data.size() < 2) return std::nullopt;
    InventoryRequest request;
    request.q = data[0];
    request.session = data[1];
    const ByteView rest = data.subspan(2);
    if (IsBlockLength(rest.size())) {
        TakeBlocks(request, rest);
        return request;
    }
    auto mask = TagMask::Parse(rest);
    if (!mask) return std::nullopt;
    const std::size_t after = rest.size() - mask->WireSize();
    if (!IsBlockLength(after)) return std::nullopt;
    request.mask = std::move(mask);
    TakeBlocks(request, rest.subspan(rest.size() - after));
    return request;
}

std::optional<Bytes> Gen2Record(const Gen2Tag& tag,
                                const std::optional<std::array<std::uint8_t, 2>>& tid) {
    Bytes id;
    if (tid) {
        const std::size_t from = (*tid)[0], words = (*tid)[1];
        const Bytes& tid_bank = tag.banks[bank::kTid];
        if ((from + words) * 2 > tid_bank.size() || words == 0) return std::nullopt;
        id.assign(tid_bank.begin() + static_cast<std::ptrdiff_t>(from * 2),
                  tid_bank.begin() + static_cast<std::ptrdiff_t>((from + words) * 2));
    } else {
        id = tag.Epc();
    }
    Bytes record;
    record.push_back(static_cast<std::uint8_t>(id.size()));
    record.insert(record.end(), id.begin(), id.end());
    record.push_back(tag.rssi);
    return record;
}

namespace {
InventoryRound RunTimedRound(ReaderState& state, const InventoryRequest& request,
                             InventoryRound round, TimePoint now) {
    round.timed = true;
    const std::uint64_t number = ++state.inventory_rounds;
    std::vector<std::size_t> per_antenna;
    for (std::uint8_t antenna = 1; antenna <= state.options.antennas; ++antenna) {
        const auto bit = static_cast<std::uint8_t>(1u << (antenna - 1));
        if (!(round.antenna_mask & bit)) continue;
        std::size_t reads = 0;
        for (Gen2Tag& tag : state.field.gen2) {
            if (!TagField::Answers(tag, bit)) continue;
            if (request.mask && !request.mask->Matches(tag)) continue;
            auto record = Gen2Record(tag, request.tid);
            if (!record) continue;
            const Sighting sighting = Sight(state, tag, antenna, number, now);
            if (!sighting.read) continue;
            record->back() = sighting.rssi;
            round.records.push_back(std::move(*record));
            round.tags.push_back(&tag);
            round.antennas.push_back(antenna);
            ++reads;
        }
        per_antenna.push_back(reads);
    }
    std::uint8_t scan_time = state.settings.scan_time;
    if (request.extra && (*request.extra)[2] != 0) scan_time = (*request.extra)[2];
    const RoundPlan plan =
        PlanRound(state.options.timing, request.q & 0x0Fu, per_antenna, ScanTimeLimit(scan_time));
    const std::size_t made = plan.read_at.size();
    round.records.resize(made);
    round.tags.resize(made);
    round.antennas.resize(made);
    round.read_at = plan.read_at;
    round.duration = plan.duration;
    return round;
}
}  // namespace

InventoryRound RunGen2Inventory(ReaderState& state, const InventoryRequest& request,
                                TimePoint now) {
    InventoryRound round;
    round.antenna_mask = state.settings.antenna_mask;
    if (request.extra && (*request.extra)[1] != 0) round.antenna_mask = (*request.extra)[1];
    if (state.options.timed_inventory) return RunTimedRound(state, request, round, now);
    for (Gen2Tag& tag : state.field.gen2) {
        if (!TagField::Answers(tag, round.antenna_mask)) continue;
        if (request.mask && !request.mask->Matches(tag)) continue;
        auto record = Gen2Record(tag, request.tid);
        if (!record) continue;
        round.records.push_back(std::move(*record));
        round.tags.push_back(&tag);
    }
    return round;
}

std::vector<std::vector<Bytes>> PackRecords(const std::vector<Bytes>& records,
                                            std::size_t capacity) {
    std::vector<std::vector<Bytes>> groups(1);
    std::size_t used = 0;
    for (const Bytes& record : records) {
        if (used + record.size() > capacity && !groups.back().empty()) {
            groups.emplace_back();
            used = 0;
        }
        groups.back().push_back(record);
        used += record.size();
    }
    return groups;
}

}  // namespace velmora::sim
