/*
 * Reads a reader's identification answer and its system parameters into two plain records, then
 * renders those as labelled text or as JSON. Each ReadIdentity and ReadSystemRecord exists for
 * both kinds of session, and both versions fill the same record in the reader's own units, so the
 * rendering code need not know which link was used. Scaling and naming happen only on the way out,
 * separately for text and for JSON. A new or changed field therefore has to be handled in both
 * readers and in both renderers.
 */
#include "support/reader_settings.h"

#include <velmora.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "support/channels.h"
#include "support/failure.h"
#include "support/hex.h"
#include "support/outcome.h"
#include "support/reader_session.h"
#include "support/session.h"
#include "support/tag_target.h"

namespace velmora::tool {
namespace {

// The value counts tenths of a second: 3 gives "0.3 s (3)", the raw number kept beside the scaled
// one.
std::string Tenths(unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s (%u)", value / 10.0, value);
    return text;
}

// "902.75 MHz - 927.25 MHz", or empty when the region has no such channels.
std::string Span(int region, int lowest, int highest) {
    const auto channels = RegionChannels(region);
    const int count = static_cast<int>(channels.size());
    // The channel numbers of an Identity are six-bit fields, so they can reach 63 whatever the
    // region's table holds. Checking the highest is enough once lowest <= highest is known; an
    // empty table has count 0 and ends here too.
    if (lowest > highest || highest >= count) return {};
    return channels[static_cast<std::size_t>(lowest)].text + " - " +
           channels[static_cast<std::size_t>(highest)].text;
}

// "2, channels 0-49 (902.75 MHz - 927.25 MHz)", with region 5's reading of the same bytes.
std::string ChannelText(const Identity& identity) {
    const int low = identity.lowest_channel(), high = identity.highest_channel();
    std::string text = std::to_string(identity.region()) + ", channels " + std::to_string(low) +
                       "-" + std::to_string(high);
    if (const std::string span = Span(identity.region(), low, high); !span.empty()) {
        text += " (" + span + ")";
    }
    Region5Reading five;
    // five is read only when ReadsAsRegion5 returns true.
    if (ReadsAsRegion5(identity.region(), low, high, five)) {
        text += "; the same bytes are region 5's encoding of its channels " +
                std::to_string(five.lowest) + "-" + std::to_string(five.highest) + " (" +
                Span(5, five.lowest, five.highest) + ")";
    }
    return text;
}

// The code and channel numbers are present in every result, but the two MHz keys are left out when
// the range does not fit the region's table, so a consumer has to test for them.
nlohmann::json RangeJson(int region, int lowest, int highest) {
    nlohmann::json range = {
        {"code", region}, {"lowest_channel", lowest}, {"highest_channel", highest}};
    const auto channels = RegionChannels(region);
    if (lowest <= highest && highest < static_cast<int>(channels.size())) {
        range["lowest_mhz"] = channels[static_cast<std::size_t>(lowest)].mhz;
        range["highest_mhz"] = channels[static_cast<std::size_t>(highest)].mhz;
    }
    return range;
}

}  // namespace

// Many bytes share "other", so both renderers also give the number: mode 3 prints as "other (3)",
// and the JSON carries work_mode_byte.
const char* WorkModeName(unsigned mode) {
    switch (mode) {
        case 0:
            return "answer";
        case 1:
            return "active";
        case 2:
            return "trigger";
        default:
            return "other";
    }
}

// The reverse of BaudIndex in session.cpp. Every index without a case of its own reads as 57600,
// so the rate alone does not identify the index; IdentityLines prints both.
int BaudOfIndex(unsigned index) {
    switch (index) {
        case 0:
            return 9600;
        case 1:
            return 19200;
        case 2:
            return 38400;
        case 6:
            return 115200;
        default:
            return 57600;
    }
}

// On the C interface's link (velmora demo).
Identity ReadIdentity(Session& session) {
    Identity identity;
    // The library hands the version over as a 16-bit integer. Copying its memory, rather than
    // shifting, keeps firmware[0] the first byte on hosts of either byte order.
    unsigned short version = 0;
    const Call call;
    call.Check(GetReaderInformation(session.address(), &version, &identity.reader_type,
                                    &identity.protocols, &identity.region_high,
                                    &identity.region_low, &identity.rf_power, &identity.scan_time,
                                    &identity.antennas, &identity.beep, &identity.baud_index,
                                    &identity.comm_type, session.handle()));
    std::memcpy(identity.firmware.data(), &version, 2);  // the two bytes as they stand
    // Must follow the library call, which writes the answering reader's address into this byte;
    // before it, the byte may still be the 0xFF that reaches any reader.
    identity.address = *session.address();
    return identity;
}

SystemRecord ReadSystemRecord(Session& session) {
    SystemRecord record;
    unsigned short mask_address = 0;
    const Call call;
    // The mask buffer goes in as a bare pointer with no size, so the array in SystemRecord must
    // not become smaller than the block the library writes.
    call.Check(GetSystemParameter(
        session.address(), &record.rf_power, &record.work_mode, &record.auto_output,
        &record.auto_second, &record.inventory_interval, &record.tag_type, &record.mask_bank,
        &mask_address, &record.mask_bits, record.mask.data(), &record.eas_sensitivity,
        &record.trigger_time, &record.pulse_output, session.handle()));
    // Keeps the two bytes in frame order, high byte first, which is how SystemLines and SystemJson
    // put them together again.
    std::memcpy(record.mask_address.data(), &mask_address, 2);
    return record;
}

Identity ReadIdentity(ReaderSession& session) {
    velmora_reader_info info{};
    Call call;
    session.Require(call, velmora_get_info(session.reader(), &info));
    Identity identity;
    std::memcpy(identity.firmware.data(), info.raw, 2);  // the two bytes as they stand
    // Skips the two firmware bytes, so d[0] is raw[2] and d[9] is raw[11]. The order of the
    // assignments below is the reader's layout; the address is not among these bytes and comes
    // from its own field.
    const std::uint8_t* d = info.raw + 2;
    identity.reader_type = d[0];
    identity.protocols = d[1];
    identity.region_high = d[2];
    identity.region_low = d[3];
    identity.rf_power = d[4];
    identity.scan_time = d[5];
    identity.antennas = d[6];
    identity.beep = d[7];
    identity.baud_index = d[8];
    identity.comm_type = d[9];
    identity.address = info.address;
    return identity;
}

// The reader API delivers converted values, so this overload turns some of them back into the
// reader's bytes to match what the C interface's overload produces.
SystemRecord ReadSystemRecord(ReaderSession& session) {
    velmora_system_parameters p{};
    Call call;
    session.Require(call, velmora_get_system_parameters(session.reader(), &p));
    SystemRecord record;
    record.rf_power = p.power_dbm;
    record.work_mode = p.work_mode;
    record.auto_output = p.auto_output;
    record.auto_second = p.auto_second;
    // Back to units of 100 ms: 300 ms is stored as 3, and SystemJson multiplies it up to 300
    // again.
    record.inventory_interval = static_cast<std::uint8_t>(p.inventory_interval_ms / 100);
    record.tag_type = p.tag_type;
    record.mask_bank = p.mask.bank;
    // Splits the address into frame order: 0x0120 becomes {0x01, 0x20}.
    record.mask_address = {static_cast<std::uint8_t>(p.mask.bit_address >> 8),
                           static_cast<std::uint8_t>(p.mask.bit_address & 0xFF)};
    record.mask_bits = p.mask.bit_length;
    // The length is that of the destination, 32 bytes, so the source array must hold at least as
    // many.
    std::memcpy(record.mask.data(), p.mask.bytes, record.mask.size());
    // A short record has none of the last three: they read 0, as the reader leaves them.
    record.eas_sensitivity = static_cast<std::uint8_t>(std::max(p.eas_sensitivity, 0));
    record.trigger_time = static_cast<std::uint8_t>(std::max(p.trigger_time, 0));
    record.pulse_output = static_cast<std::uint8_t>(std::max(p.pulse_output, 0));
    return record;
}

Labelled IdentityLines(const Identity& identity) {
    std::string protocols;
    // The two bits are independent: 0x03 gives "Gen2, ISO 18000-6B", and a byte with neither bit
    // gives "none". The raw byte is printed too, so other bits stay visible.
    if (identity.protocols & 0x02) protocols = "Gen2";
    if (identity.protocols & 0x01)
        protocols += protocols.empty() ? "ISO 18000-6B" : ", ISO 18000-6B";
    if (protocols.empty()) protocols = "none";
    return {
        {"address", HexByte(identity.address)},
        {"firmware",
         std::to_string(identity.firmware[0]) + "." + std::to_string(identity.firmware[1])},
        {"reader type", HexByte(identity.reader_type)},
        {"protocols", protocols + " (" + HexByte(identity.protocols) + ")"},
        {"region", ChannelText(identity)},
        {"rf power", std::to_string(identity.rf_power) + " dBm"},
        {"scan time", Tenths(identity.scan_time)},
        {"antennas", HexByte(identity.antennas)},
        {"beep", identity.beep ? "on" : "off"},
        {"baud rate", std::to_string(BaudOfIndex(identity.baud_index)) + " (index " +
                          std::to_string(identity.baud_index) + ")"},
        {"comm type", HexByte(identity.comm_type)},
    };
}

Labelled SystemLines(const SystemRecord& record) {
    // High byte first: {0x01, 0x20} gives bit 288.
    const unsigned mask_address = record.mask_address[0] << 8 | record.mask_address[1];
    // Rounds up to whole bytes: 12 bits take (12 + 7) / 8 = 2. The largest count, 255, gives 32,
    // so the cap matters only if mask_bits becomes wider than a byte; it keeps Hex inside the
    // array.
    const std::size_t mask_bytes = std::min<std::size_t>((record.mask_bits + 7) / 8, 32);
    // With no mask bits the bank and address select nothing, so they are not shown. SystemJson
    // reports them even then.
    std::string mask = record.mask_bits == 0 ? "none"
                                             : std::string(BankName(record.mask_bank)) + ", bit " +
                                                   std::to_string(mask_address) + ", " +
                                                   std::to_string(record.mask_bits) + " bits " +
                                                   Hex(record.mask.data(), mask_bytes);
    return {
        {"rf power", std::to_string(record.rf_power) + " dBm"},
        {"work mode", std::string(WorkModeName(record.work_mode)) + " (" +
                          std::to_string(record.work_mode) + ")"},
        {"auto-run response", HexByte(record.auto_output) + " " + HexByte(record.auto_second)},
        {"inventory interval", Tenths(record.inventory_interval)},
        {"tag type", std::string(record.tag_type == 1 ? "ISO 18000-6B" : "Gen2") + " (" +
                         std::to_string(record.tag_type) + ")"},
        {"tag mask", mask},
        {"eas sensitivity", std::to_string(record.eas_sensitivity)},
        {"trigger time", std::to_string(record.trigger_time)},
        {"pulse output", std::to_string(record.pulse_output)},
    };
}

nlohmann::json RegionJson(const Identity& identity) {
    const int low = identity.lowest_channel(), high = identity.highest_channel();
    nlohmann::json region = RangeJson(identity.region(), low, high);
    Region5Reading five;
    // The extra key appears only when the second reading applies; its absence means the bytes have
    // one reading.
    if (ReadsAsRegion5(identity.region(), low, high, five)) {
        region["same_bytes_as_region_5"] = RangeJson(5, five.lowest, five.highest);
    }
    return region;
}

nlohmann::json IdentityJson(const Identity& identity) {
    nlohmann::json protocols = nlohmann::json::array();
    if (identity.protocols & 0x02) protocols.push_back("gen2");
    if (identity.protocols & 0x01) protocols.push_back("iso18000-6b");
    // The scan time is multiplied as an int, not as a byte, so even 255 gives 25500 without
    // wrapping.
    return {{"reader_address", identity.address},
            {"firmware",
             std::to_string(identity.firmware[0]) + "." + std::to_string(identity.firmware[1])},
            {"reader_type", identity.reader_type},
            {"protocols", protocols},
            {"region", RegionJson(identity)},
            {"rf_power_dbm", identity.rf_power},
            {"scan_time_ms", identity.scan_time * 100},
            {"antenna_mask", identity.antennas},
            {"beep", identity.beep != 0},
            {"baud", BaudOfIndex(identity.baud_index)},
            {"comm_type", identity.comm_type}};
}

nlohmann::json SystemJson(const SystemRecord& record) {
    const std::size_t mask_bytes = std::min<std::size_t>((record.mask_bits + 7) / 8, 32);
    // The JSON library makes an object from a braced list whose elements are all pairs starting
    // with a string, and an array otherwise. That is why auto_run_response, two bare numbers,
    // comes out as an array while mask is an object.
    return {{"rf_power_dbm", record.rf_power},
            {"work_mode", WorkModeName(record.work_mode)},
            {"work_mode_byte", record.work_mode},
            {"auto_run_response", {record.auto_output, record.auto_second}},
            {"inventory_interval_ms", record.inventory_interval * 100},
            {"tag_type", record.tag_type},
            {"mask",
             {{"bank", BankName(record.mask_bank)},
              {"bit_address", record.mask_address[0] << 8 | record.mask_address[1]},
              {"bits", record.mask_bits},
              {"hex", Hex(record.mask.data(), mask_bytes)}}},
            {"eas_sensitivity", record.eas_sensitivity},
            {"trigger_time", record.trigger_time},
            {"pulse_output", record.pulse_output}};
}

void PrintLabelled(const Labelled& lines) {
    // The widest label must be known before the first line is printed. With "reader type" (11
    // characters) as the widest, "beep" is followed by 11 + 2 - 4 = 9 spaces; since no label
    // exceeds width, the unsigned subtraction cannot wrap.
    std::size_t width = 0;
    for (const auto& line : lines)
        width = std::max(width, line.first.size());
    for (const auto& [label, value] : lines) {
        std::cout << label << std::string(width + 2 - label.size(), ' ') << value << "\n";
    }
}

}  // namespace velmora::tool
