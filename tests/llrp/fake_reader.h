// A reader double for the LLRP endpoint's tests: a field of tags per antenna with their
// memory banks, rounds that take a fixed time on a fake clock, and a record of every round
// and tag operation it was asked for.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "llrp/reader_port.h"

namespace velmora::llrp::testing {

class FakeClock : public Clock {
  public:
    std::uint64_t SteadyMs() override { return ms; }
    std::uint64_t UtcMicros() override { return 1'766'000'000'000'000ULL + ms * 1000; }
    std::uint64_t ms = 1000;
};

struct FakeTag {
    std::vector<std::uint8_t> epc;
    std::uint16_t pc = 0x3000;
    int rssi_dbm = -60;
    std::vector<std::uint16_t> antennas = {1};
    std::map<std::uint8_t, std::vector<std::uint16_t>> banks;  // 0 reserved, 2 TID, 3 User
    bool locked = false;                                       // writes fail with MemoryLocked
    bool killed = false;
};

class FakeReader : public ReaderPort {
  public:
    explicit FakeReader(FakeClock& clock);

    ReaderFacts facts;
    std::vector<FakeTag> tags;
    std::uint64_t round_ms = 20;
    bool fail_rounds = false;
    std::vector<InventoryRound> rounds;   // every round asked for
    std::vector<std::string> operations;  // "read 2 0 6", "write 3 0 2", "lock 4 0", "kill"

    ReaderFacts Facts() override { return facts; }
    bool Inventory(const InventoryRound& round, std::vector<TagRead>& found,
                   std::string& error) override;
    TagOutcome Read(const TagTarget& tag, std::uint8_t bank, std::uint16_t word_pointer,
                    std::uint16_t word_count, std::vector<std::uint16_t>& words) override;
    TagOutcome Write(const TagTarget& tag, std::uint8_t bank, std::uint16_t word_pointer,
                     std::span<const std::uint16_t> words) override;
    TagOutcome Lock(const TagTarget& tag, LockField field, LockPrivilege privilege) override;
    TagOutcome Kill(const TagTarget& tag, std::uint32_t kill_password) override;

  private:
    FakeTag* Find(const TagTarget& tag);
    FakeClock& clock_;
};

}  // namespace velmora::llrp::testing
