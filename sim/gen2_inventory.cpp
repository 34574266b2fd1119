/*
 * Parses an inventory command, runs the round over the tags in the field and groups the records
 * for sending. RunGen2Inventory visits the antennas in turn; InventoryOn picks the tags that take
 * part, lets RunAnticollision decide which are read and when, and adds them to one shared
 * InventoryRound. Session flags live in the tags, so a read on one antenna or in an earlier round
 * affects who takes part later.
 */
#include "sim/gen2_inventory.h"

#include <algorithm>

#include "codecs/frame/frame.h"
#include "sim/field_model.h"
#include "sim/gen2_anticollision.h"
#include "sim/seeded_noise.h"

namespace velmora::sim {
namespace {
// The optional blocks are 2 bytes, 3 bytes, both or neither, so the length alone tells which are
// present.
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
    // Tried before the mask: a rest of 0, 2, 3 or 5 bytes is never read as a mask.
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
        // Counts words of two bytes: from 2, words 4 needs a bank of 12 bytes. InventoryOn leaves
        // out a tag that gives no record, so it takes no slot either.
        if ((from + words) * 2 > tid_bank.size() || words == 0) return std::nullopt;
        id.assign(tid_bank.begin() + static_cast<std::ptrdiff_t>(from * 2),
                  tid_bank.begin() + static_cast<std::ptrdiff_t>((from + words) * 2));
    } else {
        id = tag.Epc();
    }
    Bytes record;
    record.push_back(static_cast<std::uint8_t>(id.size()));
    record.insert(record.end(), id.begin(), id.end());
    // Must stay the last byte: in a timed round InventoryOn overwrites back() with the RSSI of the
    // sighting.
    record.push_back(tag.rssi);
    return record;
}

namespace {

// How long a flag set to B holds: S1 from the read, S2 and S3 from when the tag was last
// powered (chips hold them 0.5 to 5 s, and S2/S3 longer; these are typical).
constexpr Microseconds kS1Persistence = Milliseconds(2000);
constexpr Microseconds kS23Persistence = Milliseconds(2000);

std::size_t SessionOf(std::uint8_t session) {
    return session <= 3 ? session : 0;
}

std::uint64_t SlotSeed(const ReaderState& state, std::uint64_t round, std::uint8_t antenna) {
    const double draw =
        UnitDraw(state.options.seed, round, antenna, 32 + state.options.scenario_view);
    return static_cast<std::uint64_t>(draw * 9007199254740992.0);  // 2^53
}

// The pointer goes into state.field.gen2, so that vector must not grow or shrink while candidates
// are in use.
struct Candidate {
    Gen2Tag* tag;
    Bytes record;
};

// One antenna's inventory (or, at memory speed, the enabled antennas' as one): the tags that
// are powered, match and have the flag the round targets take part; each read turns its flag
// over. Returns when it ended.
Microseconds InventoryOn(ReaderState& state, const InventoryRequest& request, std::uint8_t mask,
                         std::uint8_t antenna, std::uint64_t number, Microseconds begin,
                         Microseconds limit, TimePoint now, InventoryRound& round, bool& cut) {
    const std::size_t session = SessionOf(request.session);
    const bool target_b = request.extra && ((*request.extra)[0] & 1u) != 0;
    std::vector<Candidate> candidates;
    for (Gen2Tag& tag : state.field.gen2) {
        if (!TagField::Answers(tag, mask)) continue;
        if (request.mask && !request.mask->Matches(tag)) continue;
        auto record = Gen2Record(tag, request.tid);
        if (!record) continue;
        if (round.timed) {
            const Sighting sighting = Sight(state, tag, antenna, number, now);
            if (!sighting.read) continue;
            record->back() = sighting.rssi;
        }
        // Powered: S2 and S3 hold a B flag while the carrier is on.
        for (std::size_t s = 2; s <= 3; ++s) {
            // The carrier counts as on up to the limit: with a limit of 1 s, a B flag found here
            // lasts until now + 3 s. This precedes the target test, so tags which that test leaves
            // out are refreshed too.
            if (tag.inventoried.IsB(s, now + begin))
                tag.inventoried.b_until[s] = now + limit + kS23Persistence;
        }
        const bool b = session != 0 && tag.inventoried.IsB(session, now + begin);
        // S0 always counts as A, so a request for target B in S0 finds no tag.
        if (b != target_b) continue;  // S0 starts at A: the tag was not powered before
        candidates.push_back({&tag, std::move(*record)});
    }
    AntennaReads reads =
        RunAnticollision(state.options.timing, request.q & 0x0Fu, candidates.size(), begin, limit,
                         SlotSeed(state, number, antenna));
    if (!round.timed) std::sort(reads.read.begin(), reads.read.end());  // reported in field order
    for (std::size_t k = 0; k < reads.read.size(); ++k) {
        Candidate& read = candidates[reads.read[k]];
        // S0 keeps nothing, so the next antenna can read the tag again; in the other sessions the
        // turned flag keeps it out until the flag lapses.
        if (session != 0) {
            InventoriedFlags& flags = read.tag->inventoried;
            const TimePoint at = now + reads.read_at[k];
            flags.b[session] = !target_b;
            flags.b_until[session] =
                session == 1 ? at + kS1Persistence : now + limit + kS23Persistence;
        }
        // Records and tags share an index; a timed round fills antennas and read_at in step with
        // them.
        round.records.push_back(std::move(read.record));
        round.tags.push_back(read.tag);
        if (round.timed) {
            round.antennas.push_back(antenna);
            round.read_at.push_back(reads.read_at[k]);
        }
    }
    round.slots.empty += reads.slots.empty;
    round.slots.single += reads.slots.single;
    round.slots.collided += reads.slots.collided;
    cut = reads.cut;
    return reads.end;
}

}  // namespace

InventoryRound RunGen2Inventory(ReaderState& state, const InventoryRequest& request,
                                TimePoint now) {
    InventoryRound round;
    round.antenna_mask = state.settings.antenna_mask;
    // The extra bytes override the settings for this round only; a 0 keeps the setting, here and
    // for the scan time below.
    if (request.extra && (*request.extra)[1] != 0) round.antenna_mask = (*request.extra)[1];
    round.timed = state.options.timed_inventory;
    // Goes into the seeded draws, so successive rounds with one seed do not repeat each other's
    // draws.
    const std::uint64_t number = ++state.inventory_rounds;
    std::uint8_t scan_time = state.settings.scan_time;
    if (request.extra && (*request.extra)[2] != 0) scan_time = (*request.extra)[2];
    const Microseconds limit = ScanTimeLimit(scan_time);
    const InventoryTiming& timing = state.options.timing;
    Microseconds at{0};
    bool cut = false;
    if (!round.timed) {  // the enabled antennas as one, answered at once: no time passes
        // Slot costs still run against the limit, so a crowded field can be cut here too.
        InventoryOn(state, request, round.antenna_mask, 0, number, std::min(timing.start, limit),
                    limit, now, round, cut);
        return round;
    }
    for (std::uint8_t antenna = 1; antenna <= state.options.antennas && !cut; ++antenna) {
        const auto bit = static_cast<std::uint8_t>(1u << (antenna - 1));
        if (!(round.antenna_mask & bit)) continue;
        at += timing.start;
        if (at >= limit) {
            at = limit;
            break;
        }
        // The result is a time since the start of the round, not a duration, so it replaces the
        // old value.
        at = InventoryOn(state, request, bit, antenna, number, at, limit, now, round, cut);
    }
    round.duration = std::min(at, limit);
    return round;
}

std::vector<std::vector<Bytes>> PackRecords(const std::vector<Bytes>& records,
                                            std::size_t capacity) {
    // Starts with one empty group, so an empty list of records still yields a group.
    std::vector<std::vector<Bytes>> groups(1);
    std::size_t used = 0;
    for (const Bytes& record : records) {
        // With a capacity of 30, three records of 14 bytes split into 2 and 1, since 42 is over
        // 30. A record larger than the capacity goes alone into its group and is not dropped.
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
