/*
 * Answers inventory rounds and tag operations from an in-memory list of tags, so an LLRP test can
 * decide beforehand what the reader sees. Inventory picks tags by antenna and Select masks, while
 * Read, Write, Lock and Kill look one up by EPC alone through Find. Requests are logged before
 * they are judged, so refused ones show up too. Changes stay in the tag and affect later calls: a
 * locked tag refuses writes and a killed one stops answering.
 */
#include "tests/llrp/fake_reader.h"

#include <algorithm>

namespace velmora::llrp::testing {
namespace {

bool Bit(const std::vector<std::uint8_t>& bytes, std::size_t index) {
    // Bits count from the most significant bit of byte 0: index 10 is byte 1 shifted right by 5.
    // Past the end a bit reads as 0.
    return index / 8 < bytes.size() && ((bytes[index / 8] >> (7 - index % 8)) & 1U) != 0;
}

bool MaskMatches(const TagMask& mask, const FakeTag& tag) {
    std::vector<std::uint8_t> bank;
    if (mask.bank == 1) {
        // Two zero bytes stand where a real EPC bank keeps its CRC, so the PC starts at bit 16 and
        // the EPC at bit 32.
        bank = {0, 0, static_cast<std::uint8_t>(tag.pc >> 8), static_cast<std::uint8_t>(tag.pc)};
        bank.insert(bank.end(), tag.epc.begin(), tag.epc.end());
    } else if (const auto found = tag.banks.find(mask.bank); found != tag.banks.end()) {
        for (const std::uint16_t word : found->second) {
            bank.push_back(static_cast<std::uint8_t>(word >> 8));
            bank.push_back(static_cast<std::uint8_t>(word));
        }
    }
    // A bank the tag lacks reads as zeros, so a mask of zeros still matches it, and a zero
    // bit_count matches any tag.
    for (std::size_t i = 0; i < mask.bit_count; ++i) {
        if (Bit(bank, mask.bit_pointer + i) != Bit(mask.bits, i)) return false;
    }
    return true;
}

}  // namespace

FakeReader::FakeReader(FakeClock& clock) : clock_(clock) {
    facts.model = "UHFReader18";
    facts.model_code = 0x0918;
    facts.firmware = "3.1";
    facts.serial = 0x12345678;
    facts.antennas = 4;
    facts.min_power_dbm = 0;
    facts.max_power_dbm = 30;
    facts.power_dbm = 30;
    facts.region = "US";
    for (std::uint32_t i = 0; i < 50; ++i)
        facts.channels_khz.push_back(902750 + 500 * i);
}

bool FakeReader::Inventory(const InventoryRound& round, std::vector<TagRead>& found,
                           std::string& error) {
    rounds.push_back(round);
    // Time passes before the failure check, so a failed round costs round_ms as well.
    clock_.ms += round_ms;
    if (fail_rounds) {
        error = "no answer within 1000 ms";
        return false;
    }
    for (const FakeTag& tag : tags) {
        if (tag.killed || std::find(tag.antennas.begin(), tag.antennas.end(), round.antenna) ==
                              tag.antennas.end())
            continue;
        if (!std::all_of(round.masks.begin(), round.masks.end(),
                         [&](const TagMask& mask) { return MaskMatches(mask, tag); })) {
            continue;
        }
        found.push_back({tag.epc, tag.pc, tag.rssi_dbm, round.antenna});
    }
    return true;
}

FakeTag* FakeReader::Find(const TagTarget& target) {
    // The returned pointer leads into tags and holds only until that vector changes.
    for (FakeTag& tag : tags) {
        if (tag.epc == target.epc && !tag.killed) return &tag;
    }
    return nullptr;
}

TagOutcome FakeReader::Read(const TagTarget& target, std::uint8_t bank, std::uint16_t word_pointer,
                            std::uint16_t word_count, std::vector<std::uint16_t>& words) {
    operations.push_back("read " + std::to_string(bank) + " " + std::to_string(word_pointer) + " " +
                         std::to_string(word_count));
    FakeTag* tag = Find(target);
    if (tag == nullptr) return TagOutcome::NoResponse;
    // Indexing adds an empty bank when the tag has none, so asking it for words ends as
    // MemoryOverrun.
    const auto& memory = tag->banks[bank];
    if (word_pointer + word_count > memory.size()) return TagOutcome::MemoryOverrun;
    words.assign(memory.begin() + word_pointer, memory.begin() + word_pointer + word_count);
    return TagOutcome::Success;
}

TagOutcome FakeReader::Write(const TagTarget& target, std::uint8_t bank, std::uint16_t word_pointer,
                             std::span<const std::uint16_t> words) {
    operations.push_back("write " + std::to_string(bank) + " " + std::to_string(word_pointer) +
                         " " + std::to_string(words.size()));
    FakeTag* tag = Find(target);
    if (tag == nullptr) return TagOutcome::NoResponse;
    if (tag->locked) return TagOutcome::MemoryLocked;
    auto& memory = tag->banks[bank];
    // A write past the end grows the bank with zeros: two words at pointer 3 of an empty bank
    // leave five words, the first three zero.
    if (memory.size() < word_pointer + words.size()) memory.resize(word_pointer + words.size());
    std::copy(words.begin(), words.end(), memory.begin() + word_pointer);
    return TagOutcome::Success;
}

TagOutcome FakeReader::Lock(const TagTarget& target, LockField field, LockPrivilege privilege) {
    operations.push_back("lock " + std::to_string(static_cast<int>(field)) + " " +
                         std::to_string(static_cast<int>(privilege)));
    FakeTag* tag = Find(target);
    if (tag == nullptr) return TagOutcome::NoResponse;
    // One flag covers the whole tag: field is only logged, and any privilege other than these two
    // clears the flag.
    tag->locked = privilege == LockPrivilege::ReadWrite || privilege == LockPrivilege::PermaLock;
    return TagOutcome::Success;
}

TagOutcome FakeReader::Kill(const TagTarget& target, std::uint32_t kill_password) {
    operations.push_back("kill");
    FakeTag* tag = Find(target);
    if (tag == nullptr) return TagOutcome::NoResponse;
    if (kill_password != 0x55667788) return TagOutcome::MemoryLocked;
    tag->killed = true;
    return TagOutcome::Success;
}

}  // namespace velmora::llrp::testing
