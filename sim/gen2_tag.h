// A Gen2 (EPC Class-1 Generation-2) tag: four memory banks of 16-bit words, lock states,
// privacy, EAS and killed flags.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/bytes.h"
#include "sim/clock.h"

namespace velmora::sim {

namespace bank {
inline constexpr std::uint8_t kReserved = 0;  // kill password (words 0-1), access password (2-3)
inline constexpr std::uint8_t kEpc = 1;       // stored CRC (word 0), PC (word 1), EPC (2...)
inline constexpr std::uint8_t kTid = 2;
inline constexpr std::uint8_t kUser = 3;
}  // namespace bank

// The lockable areas, in the order of the lock command's area byte.
enum class LockArea : std::uint8_t { kKillPassword = 0, kAccessPassword, kEpc, kTid, kUser };
enum class LockState : std::uint8_t { kUnlocked = 0, kPermaUnlocked, kLocked, kPermaLocked };
inline constexpr std::size_t kLockAreaCount = 5;
// User memory is block-locked in blocks of this many words (bit i of the block-lock byte).
inline constexpr std::size_t kUserBlockWords = 4;

// A tag's inventoried flags, session by session: false is A, true is B. An inventory read
// turns the flag of its session over. S0's flag lasts while the tag is powered (one antenna's
// inventory: the round sets it back to A); a flag of S1 to S3 that is B falls back to A at
// `b_until` (S1: a while after the read; S2 and S3: a while after the tag was last powered).
struct InventoriedFlags {
    std::array<bool, 4> b{};
    std::array<TimePoint, 4> b_until{};
    bool IsB(std::size_t session, TimePoint at) const {
        return b[session] && at < b_until[session];
    }
};

struct Gen2Tag {
    // Bank contents as bytes, each word most significant byte first.
    std::array<Bytes, 4> banks;
    std::array<LockState, kLockAreaCount> locks{};
    std::uint8_t user_block_locks = 0;  // bit i: User words 4i..4i+3 permanently locked
    bool privacy = false;
    bool eas = false;
    bool killed = false;
    std::uint8_t rssi = 0xC0;
    std::uint8_t antenna = 1;  // 1 to 8
    bool monza4qt = false;     // the chip supports the QT work parameter
    std::uint8_t qt_parameter = 0;
    // A tag of a scenario (sim/scenario.h): the antennas that reach it now (bit i: antenna
    // i + 1; 0 while it is out of the field), kept up to date by the field model; `antenna`
    // then has no meaning. Nothing for a tag that stays at `antenna`.
    std::optional<std::uint8_t> in_view;
    std::size_t scenario_entry = 0;  // its index among the scenario's tags
    InventoriedFlags inventoried;

    // Builds a tag with the given EPC; the EPC bank holds `epc_capacity_words` EPC words
    // (at least the EPC's own length).
    static Gen2Tag Make(const Bytes& epc, const Bytes& tid, const Bytes& user,
                        std::uint32_t kill_password = 0, std::uint32_t access_password = 0,
                        std::size_t epc_capacity_words = 8);

    Bytes Epc() const;  // the EPC words the PC announces
    std::size_t EpcWords() const;
    std::size_t EpcCapacityWords() const;
    // Writes a new EPC and its length into the PC; false when it does not fit the bank.
    bool SetEpc(const Bytes& epc);
    // Recomputes the stored CRC (word 0) over the PC and EPC, as a tag does at power-up.
    void UpdateStoredCrc();
    std::array<std::uint8_t, 4> KillPassword() const;
    std::array<std::uint8_t, 4> AccessPassword() const;
    std::size_t BankWords(std::uint8_t bank_number) const;
};

// The Gen2 CRC-16 (polynomial 0x1021, preset 0xFFFF, MSB first, complemented).
std::uint16_t Gen2Crc16(ByteView bytes);

enum class MemoryAccess { kRead, kWrite };

// Decides whether `count` words from `address` of a bank may be read or written in the
// given state (secured: the right access password was given, or the tag has none). Returns
// the tag error code when not, nothing when allowed.
std::optional<std::uint8_t> CheckMemoryAccess(const Gen2Tag& tag, std::uint8_t bank_number,
                                              std::size_t address, std::size_t count,
                                              MemoryAccess access, bool secured);

// Checks a request's password against the tag: nothing when wrong, else whether the tag is
// then in the secured state (a zero password secures only a tag whose access password is 0).
std::optional<bool> Authenticate(const Gen2Tag& tag, const std::array<std::uint8_t, 4>& password);

// Writes words after the access check passed; keeps the PC/stored CRC consistent.
void WriteWords(Gen2Tag& tag, std::uint8_t bank_number, std::size_t address, ByteView words);

const char* LockStateName(LockState state);
std::optional<LockState> LockStateFromName(const std::string& name);

}  // namespace velmora::sim
