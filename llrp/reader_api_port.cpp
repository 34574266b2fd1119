/*
 * Carries out the LLRP endpoint's reader operations through the reader API and translates the
 * results into LLRP's terms. Facts describes the reader and also records its current power and
 * antenna mask. Inventory and the tag operations compare against these records and send a setting
 * only when it differs; -1 marks a setting as unknown after a failed change, so the next call
 * sends it again. Read, Write, Lock and Kill share one path: select the tag's antenna, address the
 * tag by its EPC, then let Outcome turn the error code into a TagOutcome.
 */
#include "llrp/reader_api_port.h"

#include <algorithm>
#include <cmath>

namespace velmora::llrp {
namespace {

// Gen2 tag error codes the reader passes on.
constexpr int kTagMemoryOverrun = 0x03;
constexpr int kTagMemoryLocked = 0x04;
constexpr int kTagInsufficientPower = 0x0B;

std::string RegionName(int region) {
    switch (region) {
        case 1:
            return "CN";  // 920.125-924.875 MHz
        case 2:
            return "US";  // 902.75-927.25 MHz
        case 3:
            return "KR";  // 917.1-923.3 MHz
        case 4:
            return "EU";  // 865.1-867.9 MHz
        default:
            return "";
    }
}

}  // namespace

// The reader gives a raw byte, larger for stronger; taken as dBm + 256 (0xC0 is -64 dBm),
// which keeps the order: a byte below 128 is weaker than LLRP's -128 dBm floor and gives it.
int ReaderApiPort::RssiDbm(std::uint8_t raw) {
    return std::max(-128, static_cast<int>(raw) - 256);
}

// When the reader does not answer Info, the default facts are returned and the recorded power and
// antenna mask stay as they were.
ReaderFacts ReaderApiPort::Facts() {
    ReaderFacts facts;
    std::error_code ec;
    const velmora::ReaderInfo info = reader_.Info(ec);
    if (ec) return facts;
    facts.model = "UHF reader type " + std::to_string(info.reader_type);
    facts.model_code = info.reader_type;
    facts.firmware =
        std::to_string(info.firmware_major) + "." + std::to_string(info.firmware_minor);
    std::uint32_t serial = 0;
    if (velmora_get_serial_number(reader_.native(), &serial) == VELMORA_SUCCESS)
        facts.serial = serial;
    // Antenna n is bit n-1 of the reader's antenna setting; a reader that reports none has one.
    facts.antennas = 1;
    // The highest set bit gives the count, so gaps are counted too: mask 0x05 (antennas 1 and 3)
    // gives 3.
    for (int bit = 7; bit >= 0; --bit) {
        if ((info.antenna_mask >> bit) & 1U) {
            facts.antennas = static_cast<std::uint16_t>(bit + 1);
            break;
        }
    }
    // A configured count overrides the one derived from the mask, capped at 8 because the mask has
    // eight bits.
    if (antennas_ > 0) facts.antennas = static_cast<std::uint16_t>(std::min(antennas_, 8));
    antenna_mask_ = info.antenna_mask;
    facts.min_power_dbm = VELMORA_POWER_MIN_DBM;
    facts.max_power_dbm = VELMORA_POWER_MAX_DBM;
    facts.power_dbm = info.power_dbm;
    power_dbm_ = info.power_dbm;
    facts.region = RegionName(info.region);
    double mhz[64];
    std::size_t count = 0;
    if (velmora_frequencies(info.region, mhz, 64, &count) == VELMORA_SUCCESS) {
        // The channel range is inclusive at both ends, and k < count keeps it within the
        // frequencies actually filled in. Rounding matters because a product such as 902.75 * 1000
        // may land just below the whole kHz, which a plain cast would cut off.
        for (std::size_t k = info.lowest_channel; k <= info.highest_channel && k < count; ++k) {
            facts.channels_khz.push_back(static_cast<std::uint32_t>(std::lround(mhz[k] * 1000)));
        }
    }
    return facts;
}

// Tags are appended to what the vector already holds. The error text is set only when the result
// is false.
bool ReaderApiPort::Inventory(const InventoryRound& round, std::vector<TagRead>& tags,
                              std::string& error) {
    std::error_code ec;
    // Captures ec by reference, so it reports the call that failed last. The reader's own message
    // is preferred, and the error code's text stands in when that is empty.
    const auto failed = [&] {
        const velmora::ErrorDetail detail = reader_.last_error();
        error = detail.message[0] != '\0' ? detail.message : ec.message();
        return false;
    };
    if (round.power_dbm != power_dbm_) {
        reader_.SetPower(round.power_dbm, ec);
        if (ec) {
            // After a failed change the reader's power is uncertain; -1 makes the next round set
            // it again, even to the former value.
            power_dbm_ = -1;
            return failed();
        }
        power_dbm_ = round.power_dbm;
    }
    velmora::InventoryOptions options;
    options.session = round.session;
    // Antenna 1 gives 0x01 and antenna 4 gives 0x08. The & 7 keeps the shift within the byte, so 9
    // wraps round to 0x01.
    options.antenna_mask = static_cast<std::uint8_t>(1U << ((round.antenna - 1U) & 7U));
    // The reader call takes a single mask, and the first of the round is the one passed.
    if (!round.masks.empty()) {
        const TagMask& mask = round.masks.front();
        options.use_mask = 1;
        options.mask.bank = mask.bank;
        options.mask.bit_address = static_cast<std::uint16_t>(mask.bit_pointer);
        // The length field is one byte: without the cap, 256 bits would become 0, while now they
        // become 255.
        options.mask.bit_length =
            static_cast<std::uint8_t>(std::min<std::uint16_t>(mask.bit_count, 255));
        // Bounded by both sizes, so neither a short mask nor a long one runs past its array.
        std::copy_n(mask.bits.begin(), std::min(mask.bits.size(), sizeof options.mask.bytes),
                    options.mask.bytes);
    }
    const std::vector<velmora::Tag> found = reader_.Inventory(options, ec);
    if (ec == velmora::errc::no_tag) return true;  // a round that saw nothing
    if (ec) return failed();
    for (const velmora::Tag& tag : found) {
        // LLRP reports here carry Gen2 fields (EPC and PC), so tags of other protocols are left
        // out.
        if (tag.protocol != velmora::Protocol::Gen2) continue;
        TagRead read;
        read.epc = tag.id;
        // Without a PC from the reader, one is built from the EPC's length in words, which Gen2
        // keeps in the top five bits: 12 bytes are 6 words, and 6 << 11 is 0x3000.
        read.pc = tag.pc.value_or(static_cast<std::uint16_t>((tag.id.size() / 2) << 11));
        read.rssi_dbm = RssiDbm(tag.rssi);
        // An antenna of 0 means the reader named none, so the round's antenna is used.
        read.antenna = tag.antenna != 0 ? tag.antenna : round.antenna;
        tags.push_back(std::move(read));
    }
    return true;
}

// Call it straight after the operation that set ec: for a tag error the detail comes from the
// reader's last_error, which must still belong to that operation.
TagOutcome ReaderApiPort::Outcome(const std::error_code& ec) {
    if (!ec) return TagOutcome::Success;
    if (ec == velmora::errc::no_tag) return TagOutcome::NoResponse;
    if (ec == velmora::errc::tag) {
        const int code = reader_.last_error().tag_error;
        if (code == kTagMemoryOverrun) return TagOutcome::MemoryOverrun;
        if (code == kTagMemoryLocked) return TagOutcome::MemoryLocked;
        if (code == kTagInsufficientPower) return TagOutcome::InsufficientPower;
        return TagOutcome::TagError;
    }
    return TagOutcome::ReaderError;
}

// Skips the command when the reader already has this one antenna selected. A failure records -1,
// which equals no mask, so the next call tries again. Inventory does not use this; it names its
// antenna in its options.
bool ReaderApiPort::UseAntenna(std::uint16_t antenna) {
    const int mask = 1 << ((antenna - 1U) & 7U);
    if (mask == antenna_mask_) return true;
    std::error_code ec;
    reader_.SetAntennas(static_cast<std::uint8_t>(mask), ec);
    antenna_mask_ = ec ? -1 : mask;
    return !ec;
}

TagOutcome ReaderApiPort::Read(const TagTarget& tag, std::uint8_t bank, std::uint16_t word_pointer,
                               std::uint16_t word_count, std::vector<std::uint16_t>& words) {
    if (!UseAntenna(tag.antenna)) return TagOutcome::ReaderError;
    std::error_code ec;
    const auto data =
        reader_.Read(velmora::Selector::Epc(tag.epc), static_cast<velmora::Bank>(bank),
                     word_pointer, word_count, tag.password, ec);
    // On failure the caller's words are left untouched.
    if (ec) return Outcome(ec);
    words.clear();
    // Words arrive high byte first: 0x12, 0x34 becomes 0x1234. The i + 1 test drops an odd last
    // byte instead of reading past the end.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        words.push_back(static_cast<std::uint16_t>((data[i] << 8) | data[i + 1]));
    }
    return TagOutcome::Success;
}

TagOutcome ReaderApiPort::Write(const TagTarget& tag, std::uint8_t bank, std::uint16_t word_pointer,
                                std::span<const std::uint16_t> words) {
    if (!UseAntenna(tag.antenna)) return TagOutcome::ReaderError;
    std::vector<std::uint8_t> data;
    // High byte first, the same order in which Read puts words together.
    for (const std::uint16_t word : words) {
        data.push_back(static_cast<std::uint8_t>(word >> 8));
        data.push_back(static_cast<std::uint8_t>(word));
    }
    std::error_code ec;
    reader_.Write(velmora::Selector::Epc(tag.epc), static_cast<velmora::Bank>(bank), word_pointer,
                  data, tag.password, ec);
    return Outcome(ec);
}

// The field is cast by its number, so LockField and velmora::LockArea must number the areas alike.
TagOutcome ReaderApiPort::Lock(const TagTarget& tag, LockField field, LockPrivilege privilege) {
    if (!UseAntenna(tag.antenna)) return TagOutcome::ReaderError;
    velmora::LockAction action = velmora::LockAction::Unlock;
    switch (privilege) {
        case LockPrivilege::ReadWrite:
            action = velmora::LockAction::Lock;
            break;  // writable with the password only
        case LockPrivilege::PermaLock:
            action = velmora::LockAction::PermanentLock;
            break;
        case LockPrivilege::PermaUnlock:
            action = velmora::LockAction::PermanentUnlock;
            break;
        case LockPrivilege::Unlock:
            action = velmora::LockAction::Unlock;
            break;
    }
    std::error_code ec;
    reader_.Lock(velmora::Selector::Epc(tag.epc), static_cast<velmora::LockArea>(field), action,
                 tag.password, ec);
    return Outcome(ec);
}

// The kill password is passed on its own; tag.password is not used here.
TagOutcome ReaderApiPort::Kill(const TagTarget& tag, std::uint32_t kill_password) {
    if (!UseAntenna(tag.antenna)) return TagOutcome::ReaderError;
    std::error_code ec;
    reader_.Kill(velmora::Selector::Epc(tag.epc), kill_password, ec);
    return Outcome(ec);
}

}  // namespace velmora::llrp
