/*
 * Carries out LLRP inventory rounds and tag operations through the C API of a reader, translating
 * arguments on the way in and status codes on the way out. Facts asks the reader what it is and
 * remembers its power and antenna setting; later calls compare against these remembered values and
 * send a change only when one is needed. Inventory passes its antenna along with each round, while
 * Read, Write, Lock and Kill first switch the reader with UseAntenna and then address one tag by
 * its EPC. Failures come back as return values: a message from Inventory, a TagOutcome from the
 * tag operations.
 */
#include "gateway/llrp/reader_api_port.h"

#include <algorithm>
#include <cmath>

namespace velmora::llrp {
namespace {

// Gen2 tag error codes the reader passes on.
constexpr int kTagMemoryOverrun = 0x03;
constexpr int kTagMemoryLocked = 0x04;
constexpr int kTagInsufficientPower = 0x0B;

// An unlisted region gives an empty name, not an error.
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

// Selects the tag by its EPC. The copy is cut to the size of the selector's array, and epc_length
// is set to the cut length, so the two agree; the {} leaves the unused bytes zero.
velmora_selector SelectorOf(const TagTarget& tag) {
    velmora_selector selector{};
    selector.kind = VELMORA_SELECT_EPC;
    const std::size_t length = std::min<std::size_t>(tag.epc.size(), sizeof selector.epc);
    selector.epc_length = static_cast<std::uint8_t>(length);
    std::copy_n(tag.epc.begin(), length, selector.epc);
    return selector;
}

}  // namespace

// The raw byte is a two's complement number: 0xC4 is 196 unsigned and becomes 196 - 256 = -60 dBm.
int ReaderApiPort::RssiDbm(std::uint8_t raw) {
    return static_cast<std::int8_t>(raw);
}

// When the reader does not answer the first query, the default facts go back and the remembered
// power and antenna mask stay as they were. A missing serial number or channel list only leaves
// that fact unset.
ReaderFacts ReaderApiPort::Facts() {
    ReaderFacts facts;
    velmora_reader_info info{};
    if (velmora_get_info(reader_, &info) != VELMORA_SUCCESS) return facts;
    facts.model = "UHF reader type " + std::to_string(info.reader_type);
    facts.model_code = info.reader_type;
    facts.firmware =
        std::to_string(info.firmware_major) + "." + std::to_string(info.firmware_minor);
    std::uint32_t serial = 0;
    if (velmora_get_serial_number(reader_, &serial) == VELMORA_SUCCESS) facts.serial = serial;
    // Antenna n is bit n-1 of the reader's antenna setting; a reader that reports none has one.
    facts.antennas = 1;
    // Searches from the top for the highest set bit, so a mask of 0x05 counts as 3 antennas
    // although antenna 2 is off.
    for (int bit = 7; bit >= 0; --bit) {
        if ((info.antenna_mask >> bit) & 1U) {
            facts.antennas = static_cast<std::uint16_t>(bit + 1);
            break;
        }
    }
    // A configured count overrides what the mask suggests, up to the 8 antennas a one-byte mask
    // can name.
    if (antennas_ > 0) facts.antennas = static_cast<std::uint16_t>(std::min(antennas_, 8));
    // Remembered for UseAntenna, which skips the command when the wanted mask is already set.
    antenna_mask_ = info.antenna_mask;
    facts.min_power_dbm = 0;
    facts.max_power_dbm = 30;  // the module's range (velmora_set_power takes 0-30)
    facts.power_dbm = info.power_dbm;
    power_dbm_ = info.power_dbm;
    facts.region = RegionName(info.region);
    double mhz[64];
    std::size_t count = 0;
    if (velmora_frequencies(info.region, mhz, 64, &count) == VELMORA_SUCCESS) {
        // The reader's channel numbers index the region's table, both ends included; the test
        // against count stops a range that runs past the table.
        for (std::size_t k = info.lowest_channel; k <= info.highest_channel && k < count; ++k) {
            // Rounds rather than truncates, since a product such as 902.75 * 1000 may land just
            // below the whole number.
            facts.channels_khz.push_back(static_cast<std::uint32_t>(std::lround(mhz[k] * 1000)));
        }
    }
    return facts;
}

// Appends to tags without clearing it. False means the round failed and error says why; a round
// without tags is a success.
bool ReaderApiPort::Inventory(const InventoryRound& round, std::vector<TagRead>& tags,
                              std::string& error) {
    // Prefers the detailed message of the last error and falls back to the general text for the
    // status. It has to run before another call on the reader can replace that detail.
    const auto failed = [&](int status) {
        velmora_error_detail detail{};
        velmora_last_error(reader_, &detail);
        error = detail.message[0] != '\0' ? detail.message : velmora_strerror(status);
        return false;
    };
    if (round.power_dbm != power_dbm_) {
        if (const int status = velmora_set_power(reader_, round.power_dbm);
            status != VELMORA_SUCCESS) {
            // After a failure the power really in force is unknown. -1 matches no valid setting,
            // so the next round sends the power again.
            power_dbm_ = -1;
            return failed(status);
        }
        power_dbm_ = round.power_dbm;
    }
    velmora_inventory_options options = VELMORA_INVENTORY_OPTIONS_INIT;
    options.session = round.session;
    // Antennas count from 1 and bits from 0: antenna 4 gives 1 << 3 = 0x08. The & 7 keeps the
    // shift inside the one-byte mask.
    options.antenna_mask = static_cast<std::uint8_t>(1U << ((round.antenna - 1U) & 7U));
    if (!round.masks.empty()) {
        const TagMask& mask = round.masks.front();
        options.use_mask = 1;
        options.mask.bank = mask.bank;
        options.mask.bit_address = static_cast<std::uint16_t>(mask.bit_pointer);
        // The length field is one byte, so the bit count is capped at 255 before the cast; a count
        // of 256 would otherwise become 0.
        options.mask.bit_length =
            static_cast<std::uint8_t>(std::min<std::uint16_t>(mask.bit_count, 255));
        std::copy_n(mask.bits.begin(), std::min(mask.bits.size(), sizeof options.mask.bytes),
                    options.mask.bytes);
    }
    std::size_t count = 0;
    const int status = velmora_inventory(reader_, &options, tags_.data(), tags_.size(), &count);
    if (status == VELMORA_ERROR_NO_TAG) return true;  // a round that saw nothing
    if (status != VELMORA_SUCCESS) return failed(status);
    // Never reads past the buffer, even if the reported count is larger than it.
    for (std::size_t i = 0; i < std::min(count, tags_.size()); ++i) {
        const velmora_tag& tag = tags_[i];
        if (tag.protocol != VELMORA_GEN2) continue;
        TagRead read;
        read.epc.assign(tag.id, tag.id + tag.id_length);
        // Without a PC from the reader, one is built from the EPC length, which Gen2 keeps in
        // words in the top five bits: 12 bytes are 6 words, and 6 << 11 is 0x3000.
        read.pc = (tag.flags & VELMORA_TAG_HAS_PC) != 0
                      ? tag.pc
                      : static_cast<std::uint16_t>((tag.id_length / 2) << 11);
        read.rssi_dbm = RssiDbm(tag.rssi);
        // A tag reported without an antenna is credited to the one this round used.
        read.antenna = tag.antenna != 0 ? tag.antenna : round.antenna;
        tags.push_back(std::move(read));
    }
    return true;
}

// Call it straight after the failed operation: for a tag error it fetches the reader's last error,
// which a call in between could replace. Codes other than the three named ones become the general
// TagError.
TagOutcome ReaderApiPort::Outcome(int status) {
    switch (status) {
        case VELMORA_SUCCESS:
            return TagOutcome::Success;
        case VELMORA_ERROR_NO_TAG:
            return TagOutcome::NoResponse;
        case VELMORA_ERROR_TAG: {
            velmora_error_detail detail{};
            velmora_last_error(reader_, &detail);
            if (detail.tag_error == kTagMemoryOverrun) return TagOutcome::MemoryOverrun;
            if (detail.tag_error == kTagMemoryLocked) return TagOutcome::MemoryLocked;
            if (detail.tag_error == kTagInsufficientPower) return TagOutcome::InsufficientPower;
            return TagOutcome::TagError;
        }
        default:
            return TagOutcome::ReaderError;
    }
}

// Switches only when the mask differs from the remembered one. After a failure it stores -1, which
// equals no mask, so the next operation tries again.
bool ReaderApiPort::UseAntenna(std::uint16_t antenna) {
    const int mask = 1 << ((antenna - 1U) & 7U);
    if (mask == antenna_mask_) return true;
    if (velmora_set_antennas(reader_, static_cast<std::uint8_t>(mask)) != VELMORA_SUCCESS) {
        antenna_mask_ = -1;
        return false;
    }
    antenna_mask_ = mask;
    return true;
}

TagOutcome ReaderApiPort::Read(const TagTarget& tag, std::uint8_t bank, std::uint16_t word_pointer,
                               std::uint16_t word_count, std::vector<std::uint16_t>& words) {
    if (!UseAntenna(tag.antenna)) return TagOutcome::ReaderError;
    const velmora_selector selector = SelectorOf(tag);
    // Two bytes per word plus 512 spare; a word_count of 0 is sized as 1, which gives 514 bytes.
    std::vector<std::uint8_t> data(2U * std::max<std::uint16_t>(word_count, 1) + 512);
    std::size_t length = 0;
    const int status = velmora_read(reader_, &selector, bank, word_pointer, word_count,
                                    tag.password, data.data(), data.size(), &length);
    if (status != VELMORA_SUCCESS) return Outcome(status);
    // Cleared only after success, so a failed read leaves the caller's words alone.
    words.clear();
    // Words arrive high byte first: 0x12, 0x34 becomes 0x1234. An odd byte at the end is dropped.
    for (std::size_t i = 0; i + 1 < std::min(length, data.size()); i += 2) {
        words.push_back(static_cast<std::uint16_t>((data[i] << 8) | data[i + 1]));
    }
    return TagOutcome::Success;
}

TagOutcome ReaderApiPort::Write(const TagTarget& tag, std::uint8_t bank, std::uint16_t word_pointer,
                                std::span<const std::uint16_t> words) {
    if (!UseAntenna(tag.antenna)) return TagOutcome::ReaderError;
    const velmora_selector selector = SelectorOf(tag);
    std::vector<std::uint8_t> data;
    // High byte first, the same order Read expects.
    for (const std::uint16_t word : words) {
        data.push_back(static_cast<std::uint8_t>(word >> 8));
        data.push_back(static_cast<std::uint8_t>(word));
    }
    return Outcome(velmora_write(reader_, &selector, bank, word_pointer, data.data(), data.size(),
                                 tag.password));
}

TagOutcome ReaderApiPort::Lock(const TagTarget& tag, LockField field, LockPrivilege privilege) {
    if (!UseAntenna(tag.antenna)) return TagOutcome::ReaderError;
    const velmora_selector selector = SelectorOf(tag);
    int action = VELMORA_UNLOCK;
    switch (privilege) {
        case LockPrivilege::ReadWrite:
            action = VELMORA_LOCK;
            break;  // writable with the password only
        case LockPrivilege::PermaLock:
            action = VELMORA_PERMANENT_LOCK;
            break;
        case LockPrivilege::PermaUnlock:
            action = VELMORA_PERMANENT_UNLOCK;
            break;
        case LockPrivilege::Unlock:
            action = VELMORA_UNLOCK;
            break;
    }
    // The field goes through as its number, so the values of LockField must match those
    // velmora_lock takes.
    return Outcome(velmora_lock(reader_, &selector, static_cast<int>(field), action, tag.password));
}

TagOutcome ReaderApiPort::Kill(const TagTarget& tag, std::uint32_t kill_password) {
    if (!UseAntenna(tag.antenna)) return TagOutcome::ReaderError;
    const velmora_selector selector = SelectorOf(tag);
    // Sends the kill password given here; the tag's access password plays no part.
    return Outcome(velmora_kill(reader_, &selector, kill_password));
}

}  // namespace velmora::llrp
