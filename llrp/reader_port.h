// What the LLRP endpoint needs from a reader, and nothing more: what it is, its power range,
// region and antennas, one inventory round at a time, and access to tag memory. The
// endpoint owns no link; the tool backs this with the reader API, the tests with a double.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora::llrp {

struct ReaderFacts {
    std::string manufacturer = "Velmora";
    std::string model;             // shown as the reader's name
    std::uint32_t model_code = 0;  // GeneralDeviceCapabilities.ModelName
    std::string firmware;          // "3.1"
    std::uint32_t serial = 0;      // the reader's Identification
    std::uint16_t antennas = 1;    // antenna ids 1..antennas
    int min_power_dbm = 0;
    int max_power_dbm = 30;
    // The regulatory region: "US" (FCC), "EU" (ETSI EN 302 208), "KR", "CN", or another
    // name that LLRP has no standard for; and the channel centres it hops over, in kHz.
    std::string region;
    std::vector<std::uint32_t> channels_khz;
    int power_dbm = 30;  // the power the reader is set to now
};

// A Select mask on one memory bank: the tags whose bits from `bit_pointer` on equal `bits`
// (the first `bit_count` bits of it) take part in the round.
struct TagMask {
    std::uint8_t bank = 1;  // 1 EPC, 2 TID, 3 User
    std::uint32_t bit_pointer = 0;
    std::uint16_t bit_count = 0;
    std::vector<std::uint8_t> bits;
};

struct InventoryRound {
    std::uint16_t antenna = 1;
    int power_dbm = 30;
    std::uint8_t session = 0;    // Gen2 session S0..S3
    std::vector<TagMask> masks;  // at most one on these readers
};

struct TagRead {
    std::vector<std::uint8_t> epc;
    std::uint16_t pc = 0;
    int rssi_dbm = 0;
    std::uint16_t antenna = 1;
};

// How a tag operation ended, in the terms LLRP reports it.
enum class TagOutcome : std::uint8_t {
    Success,
    NoResponse,     // no tag answered
    MemoryOverrun,  // beyond the bank
    MemoryLocked,   // locked, or the password was wrong
    InsufficientPower,
    TagError,          // any other error the tag gave
    ReaderError,       // the reader or its link failed
    ZeroKillPassword,  // a kill with password 0
};

// LLRP's C1G2LockPayload: which memory, and what happens to it.
enum class LockField : std::uint8_t {
    KillPassword = 0,
    AccessPassword = 1,
    Epc = 2,
    Tid = 3,
    User = 4
};
enum class LockPrivilege : std::uint8_t {
    ReadWrite = 0,
    PermaLock = 1,
    PermaUnlock = 2,
    Unlock = 3
};

// The tag an operation is addressed to: the one with this EPC.
struct TagTarget {
    std::vector<std::uint8_t> epc;
    std::uint16_t antenna = 1;
    std::uint32_t password = 0;  // the access password
};

class ReaderPort {
  public:
    virtual ~ReaderPort() = default;

    virtual ReaderFacts Facts() = 0;
    // One inventory round. False when the reader failed; `error` says why.
    virtual bool Inventory(const InventoryRound& round, std::vector<TagRead>& tags,
                           std::string& error) = 0;
    virtual TagOutcome Read(const TagTarget& tag, std::uint8_t bank, std::uint16_t word_pointer,
                            std::uint16_t word_count, std::vector<std::uint16_t>& words) = 0;
    virtual TagOutcome Write(const TagTarget& tag, std::uint8_t bank, std::uint16_t word_pointer,
                             std::span<const std::uint16_t> words) = 0;
    virtual TagOutcome Lock(const TagTarget& tag, LockField field, LockPrivilege privilege) = 0;
    virtual TagOutcome Kill(const TagTarget& tag, std::uint32_t kill_password) = 0;
};

// Time for the endpoint: a monotonic millisecond count for its triggers, and the wall
// clock in microseconds since 1970 for the timestamps it reports.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::uint64_t SteadyMs() = 0;
    virtual std::uint64_t UtcMicros() = 0;
};

}  // namespace velmora::llrp
