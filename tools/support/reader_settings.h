// The reader's identification answer and system parameter record, read and shown with their
// fields labelled. The library copies these bytes without giving them a meaning; the tool
// reads them as the reader lays them out:
//   identification (velmora_get_info's raw bytes): firmware major, minor, reader type, protocols
//     (bit 0 ISO 18000-6B, bit 1 Gen2), the two region bytes, RF power (dBm), scan time
//     (100 ms), antenna mask, beep, baud index, communication type
//   system record (velmora_get_system_parameters): RF power, work mode, the two auto-running
//   response
//     bytes, inventory interval (100 ms), tag type, the tag mask block, EAS sensitivity,
//     trigger time, notification pulse output
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::tool {

class ReaderSession;
class Session;

struct Identity {
    std::uint8_t address = 0;
    std::array<std::uint8_t, 2> firmware{};
    std::uint8_t reader_type = 0, protocols = 0, region_high = 0, region_low = 0, rf_power = 0,
                 scan_time = 0, antennas = 0, beep = 0, baud_index = 0, comm_type = 0;

    int region() const { return ((region_high >> 6) << 2) | (region_low >> 6); }
    int highest_channel() const { return region_high & 0x3F; }
    int lowest_channel() const { return region_low & 0x3F; }
};

struct SystemRecord {
    std::uint8_t rf_power = 0, work_mode = 0, auto_output = 0, auto_second = 0,
                 inventory_interval = 0, tag_type = 0;
    std::uint8_t mask_bank = 0;
    std::array<std::uint8_t, 2> mask_address{};  // frame order
    std::uint8_t mask_bits = 0;
    std::array<std::uint8_t, 32> mask{};
    std::uint8_t eas_sensitivity = 0, trigger_time = 0, pulse_output = 0;
};

// Both throw a Failure with the library's result in words.
Identity ReadIdentity(ReaderSession& session);
SystemRecord ReadSystemRecord(ReaderSession& session);
// The same on the C interface's link.
Identity ReadIdentity(Session& session);
SystemRecord ReadSystemRecord(Session& session);

using Labelled = std::vector<std::pair<std::string, std::string>>;
Labelled IdentityLines(const Identity& identity);
Labelled SystemLines(const SystemRecord& record);
nlohmann::json IdentityJson(const Identity& identity);
// {"code", "lowest_channel", "highest_channel", "lowest_mhz", "highest_mhz"[, region 5's reading]}
nlohmann::json RegionJson(const Identity& identity);
nlohmann::json SystemJson(const SystemRecord& record);
// Prints "label   value" lines with the values in one column.
void PrintLabelled(const Labelled& lines);

const char* WorkModeName(unsigned mode);
int BaudOfIndex(unsigned index);

}  // namespace velmora::tool
