/*
 * Models a Gen2 tag's four memory banks and the rules for reaching them. The EPC bank holds the
 * stored CRC, the PC word and then the EPC, and the length in the PC word decides how much of the
 * bank counts as EPC. Changes made through SetEpc and WriteWords therefore bring the stored CRC up
 * to date. WriteWords checks nothing itself: bounds and locks are the job of CheckMemoryAccess,
 * which must be asked first.
 */
#include "sim/gen2_tag.h"

#include <algorithm>

#include "sim/status.h"

namespace velmora::sim {
namespace {
constexpr std::size_t kPcOffset = 2;   // byte offset of the PC word in the EPC bank
constexpr std::size_t kEpcOffset = 4;  // byte offset of the first EPC word
// The PC word keeps the length in the upper five bits of its first byte, so 31 is the largest
// count it can hold.
constexpr std::size_t kMaxEpcWords = 31;

std::array<std::uint8_t, 4> PasswordBytes(std::uint32_t value) {
    // High byte first: 0x12345678 becomes 12 34 56 78.
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::optional<std::uint8_t> CheckLock(LockState state, bool secured) {
    // Nothing means access is granted. A locked area opens only in the secured state, a
    // perma-locked one not even then.
    if (state == LockState::kUnlocked || state == LockState::kPermaUnlocked) return std::nullopt;
    if (state == LockState::kLocked && secured) return std::nullopt;
    return tag_error::kMemoryLocked;
}

LockArea AreaOfBank(std::uint8_t bank_number) {
    switch (bank_number) {
        case bank::kEpc:
            return LockArea::kEpc;
        case bank::kTid:
            return LockArea::kTid;
        default:
            // The reserved bank would land here too, but CheckMemoryAccess deals with it before
            // asking.
            return LockArea::kUser;
    }
}
}  // namespace

Gen2Tag Gen2Tag::Make(const Bytes& epc, const Bytes& tid, const Bytes& user,
                      std::uint32_t kill_password, std::uint32_t access_password,
                      std::size_t epc_capacity_words) {
    Gen2Tag tag;
    const auto kill = PasswordBytes(kill_password);
    const auto access = PasswordBytes(access_password);
    // Kill password in bytes 0 to 3, access password in bytes 4 to 7; the two getters rely on this
    // order.
    tag.banks[bank::kReserved].assign(kill.begin(), kill.end());
    tag.banks[bank::kReserved].insert(tag.banks[bank::kReserved].end(), access.begin(),
                                      access.end());
    // An odd EPC byte takes up a whole word, so 11 bytes count as 6 words; anything beyond 31
    // words is cut off.
    const std::size_t epc_words = std::min(kMaxEpcWords, (epc.size() + 1) / 2);
    // The capacity grows to hold the EPC given, even when the caller asked for less.
    const std::size_t capacity = std::min(kMaxEpcWords, std::max(epc_capacity_words, epc_words));
    // The bank needs its final size before SetEpc, which measures the capacity from it and refuses
    // an EPC that does not fit.
    tag.banks[bank::kEpc].assign(kEpcOffset + capacity * 2, 0);
    tag.SetEpc(Bytes(epc.begin(), epc.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min(epc.size(), epc_words * 2))));
    tag.banks[bank::kTid] = tid;
    // Banks are addressed in words, so an odd byte is padded with zero to stay reachable.
    if (tag.banks[bank::kTid].size() % 2) tag.banks[bank::kTid].push_back(0);
    tag.banks[bank::kUser] = user;
    if (tag.banks[bank::kUser].size() % 2) tag.banks[bank::kUser].push_back(0);
    tag.locks[static_cast<std::size_t>(LockArea::kTid)] = LockState::kPermaLocked;
    return tag;
}

std::size_t Gen2Tag::EpcWords() const {
    const Bytes& epc_bank = banks[bank::kEpc];
    if (epc_bank.size() < kEpcOffset) return 0;
    const std::size_t words = epc_bank[kPcOffset] >> 3;
    // A write can put any length into the PC word, so it is capped to keep Epc and the CRC inside
    // the bank.
    return std::min(words, EpcCapacityWords());
}

std::size_t Gen2Tag::EpcCapacityWords() const {
    const Bytes& epc_bank = banks[bank::kEpc];
    return epc_bank.size() < kEpcOffset ? 0 : (epc_bank.size() - kEpcOffset) / 2;
}

Bytes Gen2Tag::Epc() const {
    const Bytes& epc_bank = banks[bank::kEpc];
    const std::size_t words = EpcWords();
    return Bytes(epc_bank.begin() + kEpcOffset,
                 epc_bank.begin() + static_cast<std::ptrdiff_t>(kEpcOffset + words * 2));
}

bool Gen2Tag::SetEpc(const Bytes& epc) {
    const std::size_t words = (epc.size() + 1) / 2;
    // Refused before anything is changed, so the tag keeps its old EPC.
    if (words > EpcCapacityWords()) return false;
    Bytes& epc_bank = banks[bank::kEpc];
    // Clears the whole EPC area, or a shorter EPC would leave the tail of the old one behind it.
    std::fill(epc_bank.begin() + kEpcOffset, epc_bank.end(), 0);
    std::copy(epc.begin(), epc.end(), epc_bank.begin() + kEpcOffset);
    // 12 bytes are 6 words, so the upper bits become 6 << 3 = 0x30; the low three bits are kept.
    epc_bank[kPcOffset] = static_cast<std::uint8_t>((words << 3) | (epc_bank[kPcOffset] & 0x07));
    UpdateStoredCrc();
    return true;
}

void Gen2Tag::UpdateStoredCrc() {
    Bytes& epc_bank = banks[bank::kEpc];
    if (epc_bank.size() < kEpcOffset) return;
    const std::size_t words = EpcWords();
    // Covers the PC word and the current EPC only, not the spare capacity behind it. The PC word
    // must be up to date by now, since it sets the length.
    const std::uint16_t crc = Gen2Crc16(ByteView(epc_bank.data() + kPcOffset, 2 + words * 2));
    epc_bank[0] = static_cast<std::uint8_t>(crc >> 8);
    epc_bank[1] = static_cast<std::uint8_t>(crc);
}

std::array<std::uint8_t, 4> Gen2Tag::KillPassword() const {
    std::array<std::uint8_t, 4> password{};
    const Bytes& reserved = banks[bank::kReserved];
    // Bytes absent from a short reserved bank stay zero, so a missing password reads as the zero
    // password.
    for (std::size_t i = 0; i < 4 && i < reserved.size(); ++i)
        password[i] = reserved[i];
    return password;
}

std::array<std::uint8_t, 4> Gen2Tag::AccessPassword() const {
    std::array<std::uint8_t, 4> password{};
    const Bytes& reserved = banks[bank::kReserved];
    for (std::size_t i = 0; i < 4 && i + 4 < reserved.size(); ++i)
        password[i] = reserved[i + 4];
    return password;
}

std::size_t Gen2Tag::BankWords(std::uint8_t bank_number) const {
    return bank_number < 4 ? banks[bank_number].size() / 2 : 0;
}

// Works from the top bit down with polynomial 0x1021, starting from 0xFFFF and inverting the
// result; empty input gives 0x0000.
std::uint16_t Gen2Crc16(ByteView bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ (b << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return static_cast<std::uint16_t>(~crc);
}

// Returns the tag error that forbids the access, or nothing when it is allowed. Address and count
// are in words, and bounds are tested before locks, so an overrun is reported even for a locked
// bank.
std::optional<std::uint8_t> CheckMemoryAccess(const Gen2Tag& tag, std::uint8_t bank_number,
                                              std::size_t address, std::size_t count,
                                              MemoryAccess access, bool secured) {
    if (bank_number > bank::kUser) return tag_error::kMemoryOverrun;
    if (address + count > tag.BankWords(bank_number)) return tag_error::kMemoryOverrun;
    if (bank_number == bank::kReserved) {
        // Each password is its own lock area, and a locked password is also unreadable.
        for (std::size_t word = address; word < address + count; ++word) {
            const LockArea area = word < 2 ? LockArea::kKillPassword : LockArea::kAccessPassword;
            if (auto error = CheckLock(tag.locks[static_cast<std::size_t>(area)], secured)) {
                return error;
            }
        }
        return std::nullopt;
    }
    // Outside the reserved bank, locks restrict changes but not reads.
    if (access == MemoryAccess::kRead) return std::nullopt;
    if (auto error =
            CheckLock(tag.locks[static_cast<std::size_t>(AreaOfBank(bank_number))], secured)) {
        return error;
    }
    // Block locks come on top of the area lock and hold even when secured. One locked block in the
    // range refuses the whole access; blocks from 8 on have no lock bit.
    if (bank_number == bank::kUser) {
        for (std::size_t word = address; word < address + count; ++word) {
            const std::size_t block = word / kUserBlockWords;
            if (block < 8 && (tag.user_block_locks & (1u << block))) {
                return tag_error::kMemoryLocked;
            }
        }
    }
    return std::nullopt;
}

// Three outcomes: true for a matching password, false for a zero password on a tag that has one,
// nothing for a wrong one. Zero on a tag without a password gives true, but a nonzero password on
// such a tag is wrong.
std::optional<bool> Authenticate(const Gen2Tag& tag, const std::array<std::uint8_t, 4>& password) {
    const auto access = tag.AccessPassword();
    const bool zero_given = password == std::array<std::uint8_t, 4>{};
    const bool tag_has_none = access == std::array<std::uint8_t, 4>{};
    if (zero_given) return tag_has_none;
    if (password != access) return std::nullopt;
    return true;
}

void WriteWords(Gen2Tag& tag, std::uint8_t bank_number, std::size_t address, ByteView words) {
    Bytes& memory = tag.banks[bank_number];
    std::copy(words.begin(), words.end(),
              memory.begin() + static_cast<std::ptrdiff_t>(address * 2));
    // Recomputed once the write reaches past byte 2, into the PC word or EPC. Writing word 0 alone
    // ends at byte 2 and leaves the CRC as written; writing words 0 and 1 replaces the CRC just
    // given.
    if (bank_number == bank::kEpc && address * 2 + words.size() > 2) tag.UpdateStoredCrc();
}

const char* LockStateName(LockState state) {
    switch (state) {
        case LockState::kUnlocked:
            return "unlocked";
        case LockState::kPermaUnlocked:
            return "perma_unlocked";
        case LockState::kLocked:
            return "locked";
        case LockState::kPermaLocked:
            return "perma_locked";
    }
    // Reached only by a value outside the enumerators.
    return "unlocked";
}

std::optional<LockState> LockStateFromName(const std::string& name) {
    // Searches through LockStateName, so both directions share one set of names. The match is
    // exact, including case.
    for (auto state : {LockState::kUnlocked, LockState::kPermaUnlocked, LockState::kLocked,
                       LockState::kPermaLocked}) {
        if (name == LockStateName(state)) return state;
    }
    return std::nullopt;
}

}  // namespace velmora::sim
