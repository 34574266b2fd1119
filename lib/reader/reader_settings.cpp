// Reader information and settings, through the C interface's configuration functions.
#include <charconv>
#include <cstring>

#include <velmora.h>

#include "commands/commands.h"
#include "reader/reader_handle.h"
#include "reader/uri.h"

using namespace velmora::reader;

namespace {

constexpr std::uint8_t kMaxMaskBits = 255;

// Inclusive range test on the int as the caller gave it. It has to run before the casts to
// unsigned char below, because narrowing first would turn 256 into 0 and let it pass.
bool Byte(int value, int low, int high) {
    return value >= low && value <= high;
}

}  // namespace

int velmora_get_info(velmora_reader* reader, velmora_reader_info* info) {
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    if (info == nullptr) return Refuse(*reader, VELMORA_ERROR_PARAMETER, "no info to fill in");
    const int result = Identify(*reader);
    const int kind = Conclude(*reader, result, 0x21);
    if (kind == VELMORA_SUCCESS) *info = reader->info;
    return kind;
}

// Reads the settings into locals and converts them only after Conclude reports success, so a
// failed call leaves *parameters unchanged. It holds the lock itself rather than using RunSimple,
// because the answer's Len byte is read from reader->exchange after the command.
int velmora_get_system_parameters(velmora_reader* reader, velmora_system_parameters* parameters) {
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    if (parameters == nullptr) {
        return Refuse(*reader, VELMORA_ERROR_PARAMETER, "no parameters to fill in");
    }
    unsigned char f[6] = {};
    unsigned char bank = 0;
    unsigned short mask_address = 0;
    unsigned char bits = 0;
    unsigned char mask[32] = {};
    unsigned char f42 = 0;
    unsigned char f43 = 0;
    unsigned char f44 = 0;
    const int result = RunCommand(
        *reader,
        [&](unsigned char* address, const velmora::link::ExchangeContext& context, std::uint32_t*) {
            return velmora::commands::GetSystemParameter(address, &f[0], &f[1], &f[2], &f[3], &f[4],
                                                         &f[5], &bank, &mask_address, &bits, mask,
                                                         &f42, &f43, &f44, context);
        });
    const int kind = Conclude(*reader, result, 0x36);
    if (kind != VELMORA_SUCCESS) return kind;
    // rx[0] is the answer's Len. The six f values, bank, two address bytes, bit count and 32 mask
    // bytes make 42 bytes of Data; with the 5 bytes of address, command echo, Status and CRC that
    // is 47. A record that also carries Data bytes 42 to 44 has a Len of 50.
    const bool long_record = reader->exchange.rx[0] >= 50;
    velmora_system_parameters& p = *parameters;
    std::memset(&p, 0, sizeof p);
    p.power_dbm = f[0];
    p.work_mode = f[1];
    p.auto_output = f[2];
    p.auto_second = f[3];
    // The setting counts steps of 100 ms, and 0 is reported as one step: 0 and 1 both give 100, 5
    // gives 500. The largest, 255, gives 25500 and still fits 16 bits.
    p.inventory_interval_ms = static_cast<std::uint16_t>((f[4] == 0 ? 1 : f[4]) * 100);
    p.tag_type = f[5];
    p.mask.bank = bank;
    const auto* address_bytes = reinterpret_cast<const unsigned char*>(&mask_address);
    // mask_address holds the address high byte first. Going through its bytes gives the same
    // result on any host byte order: 0x01 followed by 0x20 is bit 288.
    p.mask.bit_address = static_cast<std::uint16_t>((address_bytes[0] << 8) | address_bytes[1]);
    p.mask.bit_length = bits;
    std::memcpy(p.mask.bytes, mask, sizeof mask);
    // -1 keeps a field the shorter record lacks apart from any byte value, which runs from 0 to
    // 255.
    p.eas_sensitivity = long_record ? f42 : -1;
    p.trigger_time = long_record ? f43 : -1;
    p.pulse_output = long_record ? f44 : -1;
    return VELMORA_SUCCESS;
}

int velmora_set_power(velmora_reader* reader, int dbm) {
    if (!Byte(dbm, VELMORA_POWER_MIN_DBM, VELMORA_POWER_MAX_DBM)) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "velmora_set_power: 0 to 30 dBm");
    }
    return RunSimple(
        reader, 0x2F, [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
            return velmora::commands::SetRfPower(address, static_cast<unsigned char>(dbm), context);
        });
}

int velmora_set_region(velmora_reader* reader, int region, int lowest_channel,
                       int highest_channel) {
    // Channel counts indexed by region; slot 0 is a filler so that region 1 finds its count at
    // index 1. Channels are numbered from 0, so region 4 with 15 channels takes a highest_channel
    // up to 14.
    static constexpr int kChannels[] = {0, 20, 50, 32, 15, 19};
    const bool known = Byte(region, VELMORA_REGION_MIN, VELMORA_REGION_MAX);
    if (!known || lowest_channel < 0 || lowest_channel > highest_channel ||
        highest_channel >= kChannels[known ? region : 0]) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER,
                              "velmora_set_region: region 1-5, channels lowest <= highest < the "
                              "region's channel count (20, 50, 32, 15, 19)");
    }
    const int status = RunSimple(
        reader, 0x22, [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
            return velmora::commands::SetRegionAndChannel(
                address, region, static_cast<unsigned char>(lowest_channel),
                static_cast<unsigned char>(highest_channel), context);
        });
    return status;
}

int velmora_set_scan_time(velmora_reader* reader, uint32_t milliseconds) {
    if (milliseconds < VELMORA_SCAN_TIME_MIN_MS || milliseconds > VELMORA_SCAN_TIME_MAX_MS) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER,
                              "velmora_set_scan_time: 300 to 25500 ms (100 ms steps)");
    }
    // Rounds up to whole 100 ms steps, so the reader is not given a shorter time than asked: 300
    // gives 3, 301 gives 4. The limit of 25500 gives 255, the most one byte holds.
    const auto units = static_cast<unsigned char>((milliseconds + 99) / 100);
    const int status = RunSimple(
        reader, 0x25, [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
            return velmora::commands::SetInventoryScanTime(address, units, context);
        });
    if (status == VELMORA_SUCCESS) {
        // Keeps the stored scan time in step with the reader, since velmora_inventory derives its
        // arguments from it. The rounded value is stored: 350 ms asked becomes 4 steps and is kept
        // as 400.
        const ReaderLock lock(reader->mutex);
        reader->info.scan_time_ms = static_cast<std::uint16_t>(units * 100);
    }
    return status;
}

int velmora_set_address(velmora_reader* reader, int address) {
    if (!Byte(address, 0, 254)) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "velmora_set_address: 0 to 254");
    }
    // The answer comes from the new address, which the reader's address byte then follows;
    // a URI that named the old address names the new one for a reconnect.
    const int status = RunSimple(
        reader, 0x24, [&](unsigned char* adr, const velmora::link::ExchangeContext& context) {
            return velmora::commands::SetAddress(adr, static_cast<unsigned char>(address), context);
        });
    if (status == VELMORA_SUCCESS) {
        const ReaderLock lock(reader->mutex);
        // A URI address of 0xFF stays as it is, so a reconnect still does not depend on one
        // address. reader->address is read under the lock and used instead of the argument, so the
        // stored URI matches the address the reader object holds now.
        if (reader->parsed.address != 0xFF) reader->parsed.address = reader->address;
    }
    return status;
}

// Changes the rate on both ends in a fixed order: the reader is told first, at the old rate, then
// the local line follows. Switching the line first would send the command at a rate the reader is
// not listening to. One lock covers both steps, so no other call that takes it can send in
// between.
int velmora_set_baud(velmora_reader* reader, uint32_t baud) {
    const int index = BaudIndexOf(baud);
    if (index < 0) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER,
                              "velmora_set_baud: 9600, 19200, 38400, 57600 or 115200");
    }
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    const int result = RunCommand(*reader, [&](unsigned char* address,
                                               const velmora::link::ExchangeContext& context,
                                               std::uint32_t*) {
        return velmora::commands::SetBaudRate(address, static_cast<unsigned char>(index), context);
    });
    const int kind = Conclude(*reader, result, 0x28);
    if (kind != VELMORA_SUCCESS) return kind;
    // Other kinds of link have no local line to switch, and the base SetBaud would answer
    // VELMORA_ERROR_UNSUPPORTED although the reader took the command.
    if (reader->linkKind != velmora::LinkKind::Serial) return VELMORA_SUCCESS;
    if (const int followed = reader->link->SetBaud(baud); followed != VELMORA_SUCCESS) {
        return Refuse(*reader, followed,
                      "the reader took the new baud rate, but the serial line could not follow");
    }
    reader->parsed.baud = baud;
    return VELMORA_SUCCESS;
}

int velmora_set_antennas(velmora_reader* reader, uint8_t antenna_mask) {
    if (antenna_mask == 0) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER,
                              "velmora_set_antennas: at least one antenna");
    }
    return RunSimple(
        reader, 0x3F, [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
            return velmora::commands::SetAntennaMultiplexing(address, antenna_mask, context);
        });
}

int velmora_set_beep(velmora_reader* reader, int on) {
    return RunSimple(
        reader, 0x40, [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
            // Any non-zero value counts as on and is sent as 1.
            return velmora::commands::SetBeepNotification(address, on != 0 ? 1 : 0, context);
        });
}

int velmora_set_work_mode(velmora_reader* reader, int mode) {
    if (!Byte(mode, VELMORA_MODE_ANSWER, VELMORA_MODE_TRIGGER)) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER,
                              "velmora_set_work_mode: a velmora_work_mode (0, 1, 2)");
    }
    return RunSimple(reader, 0x35,
                     [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
                         return velmora::commands::SetWorkMode(
                             address, static_cast<unsigned char>(mode), context);
                     });
}

// Unlike the scan time, 0 is accepted here and sent as 0 steps, which
// velmora_get_system_parameters would report as 100 ms. Other values round up: 150 gives 2 steps,
// or 200 ms.
int velmora_set_inventory_interval(velmora_reader* reader, uint32_t milliseconds) {
    // The bound keeps the rounded step count within one byte: 25500 gives 255, while 25501 would
    // give 256 and be cut to 0.
    if (milliseconds > 25500) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER,
                              "velmora_set_inventory_interval: at most 25500 ms (100 ms steps)");
    }
    return RunSimple(
        reader, 0x3D, [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
            return velmora::commands::SetInventoryInterval(
                address, static_cast<unsigned char>((milliseconds + 99) / 100), context);
        });
}

int velmora_set_active_mask(velmora_reader* reader, const velmora_mask* mask) {
    if (mask == nullptr || mask->bank > 3 || mask->bit_length > kMaxMaskBits) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER,
                              "velmora_set_active_mask: a mask with bank 0-3");
    }
    // The command gets writable bytes from this copy, so the caller's const mask is not handed
    // out.
    velmora_mask copy = *mask;
    // High byte first, the order in which velmora_get_system_parameters puts the address together
    // again: bit 288 becomes 0x01, 0x20.
    unsigned char mask_address[2] = {static_cast<unsigned char>(mask->bit_address >> 8),
                                     static_cast<unsigned char>(mask->bit_address & 0xFF)};
    return RunSimple(reader, 0x3B,
                     [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
                         return velmora::commands::SetMask(address, copy.bank, mask_address,
                                                           copy.bit_length, copy.bytes, context);
                     });
}

int velmora_set_gpio(velmora_reader* reader, uint8_t outputs) {
    return RunSimple(reader, 0x46,
                     [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
                         return velmora::commands::SetGPIO(address, outputs, context);
                     });
}

// state goes straight to the command rather than through a local as in velmora_get_clock, so
// GetGPIOStatus decides what it holds after a failure.
int velmora_get_gpio(velmora_reader* reader, uint8_t* state) {
    if (state == nullptr) return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "no state");
    return RunSimple(reader, 0x47,
                     [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
                         return velmora::commands::GetGPIOStatus(address, state, context);
                     });
}

int velmora_set_relay(velmora_reader* reader, uint8_t relay) {
    return RunSimple(reader, 0x45,
                     [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
                         return velmora::commands::SetRelay(address, relay, context);
                     });
}

// The three values go out as given, with no range check and no conversion from milliseconds.
int velmora_buzzer_led(velmora_reader* reader, uint8_t active_time, uint8_t silent_time,
                       uint8_t times) {
    return RunSimple(reader, 0x33,
                     [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
                         return velmora::commands::BuzzerAndLEDControl(address, active_time,
                                                                       silent_time, times, context);
                     });
}

int velmora_get_clock(velmora_reader* reader, velmora_clock* clock) {
    if (clock == nullptr) return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER, "no clock");
    // Year since 2000, month, day, hour, minute, second: the same order velmora_set_clock sends.
    // The local array keeps *clock unchanged when the command fails.
    unsigned char bytes[6] = {};
    const int status = RunSimple(
        reader, 0x42, [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
            return velmora::commands::GetTime(address, bytes, context);
        });
    if (status == VELMORA_SUCCESS) {
        *clock = {2000 + bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]};
    }
    return status;
}

int velmora_set_clock(velmora_reader* reader, const velmora_clock* clock) {
    // The null test comes first because the others read through clock. The year range keeps the
    // offset from 2000 within 0 to 99, so 2024 is sent as 24.
    if (clock == nullptr || !Byte(clock->year, 2000, 2099) || !Byte(clock->month, 1, 12) ||
        !Byte(clock->day, 1, 31) || !Byte(clock->hour, 0, 23) || !Byte(clock->minute, 0, 59) ||
        !Byte(clock->second, 0, 59)) {
        return RefuseUnlocked(reader, VELMORA_ERROR_PARAMETER,
                              "velmora_set_clock: year 2000-2099, month 1-12, day 1-31, "
                              "hour 0-23, minute and second 0-59");
    }
    unsigned char bytes[6] = {
        static_cast<unsigned char>(clock->year - 2000), static_cast<unsigned char>(clock->month),
        static_cast<unsigned char>(clock->day),         static_cast<unsigned char>(clock->hour),
        static_cast<unsigned char>(clock->minute),      static_cast<unsigned char>(clock->second)};
    return RunSimple(reader, 0x41,
                     [&](unsigned char* address, const velmora::link::ExchangeContext& context) {
                         return velmora::commands::SetReal_timeClock(address, bytes, context);
                     });
}

// Turns the texts GetFrequency supplies for a region into numbers. It involves no reader, so there
// is no lock and no recorded message, just the return code.
int velmora_frequencies(int region, double* mhz, size_t capacity, size_t* count) {
    if (count == nullptr || (mhz == nullptr && capacity != 0)) return VELMORA_ERROR_PARAMETER;
    *count = 0;
    char* texts[64] = {};
    if (!Byte(region, 1, 5) || GetFrequency(region, texts) != 0) return VELMORA_ERROR_PARAMETER;
    std::size_t n = 0;
    // A null entry ends the list, and the bound of 63 ends the loop if none turns up. n goes on
    // counting past capacity, so *count gives the size needed for a second call.
    for (; n < 63 && texts[n] != nullptr; ++n) {
        // "920.125 MHz": the number, read without regard to the C locale.
        double value = 0;
        // Parsing stops at the space before the unit, and a text without a leading number leaves
        // value at 0.
        std::from_chars(texts[n], texts[n] + std::strlen(texts[n]), value);
        if (n < capacity) mhz[n] = value;
    }
    *count = n;
    return n > capacity ? VELMORA_ERROR_BUFFER_TOO_SMALL : VELMORA_SUCCESS;
}
