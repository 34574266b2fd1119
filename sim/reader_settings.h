// Everything the reader remembers besides its tags: what the configuration commands set and
// the matching reads return.
#pragma once

#include <array>
#include <cstdint>

#include "sim/bytes.h"

namespace velmora::sim {

// Work mode byte (command 0x35).
namespace work_mode {
inline constexpr std::uint8_t kAnswer = 0x00;   // speaks only when asked
inline constexpr std::uint8_t kActive = 0x01;   // inventories on its own at the interval
inline constexpr std::uint8_t kTrigger = 0x02;  // like active while the trigger input is high
}  // namespace work_mode

// First byte of the auto-running response parameters (command 0x3C): where active-mode
// records go.
namespace auto_output {
inline constexpr std::uint8_t kLinkAndBuffer = 0x00;
inline constexpr std::uint8_t kBufferOnly = 0x01;
inline constexpr std::uint8_t kLinkOnly = 0x02;
}  // namespace auto_output

// Tag type (command 0x3E) that active mode inventories.
namespace tag_type {
inline constexpr std::uint8_t kGen2 = 0x00;
inline constexpr std::uint8_t kIso6b = 0x01;
}  // namespace tag_type

struct Calibration {
    std::uint8_t dac = 0x80;
    std::array<std::uint8_t, 31> dac_power_list{};
    std::array<std::uint32_t, 16> a_values{};  // two values for each selector 0 to 7
    std::uint8_t qs_first = 0x10;
    std::uint8_t qs_second = 0x20;
    std::uint16_t dc_offset = 0x0800;
    std::uint8_t check_antenna = 0;
    std::uint8_t rf_output = 0;
    std::uint32_t test_frequency = 0;
    std::uint8_t test_frequency_on = 0;
    std::array<std::uint8_t, 48> auto_table{};  // filled by the automatic table run
    std::uint8_t auto_runs = 0;                 // automatic table and offset runs done
    bool self_test = false;
};

struct ReaderSettings {
    // Identification (command 0x21).
    std::uint8_t address = 0x00;
    std::uint8_t firmware_major = 0x03;
    std::uint8_t firmware_minor = 0x01;
    std::uint8_t reader_type = 0x0F;
    std::uint8_t protocols = 0x03;  // bit 0: ISO 18000-6B, bit 1: Gen2
    std::uint8_t scan_time = 10;    // units of 100 ms

    // Core parameters.
    std::uint8_t region_high = 0x31;  // region 2 (bits 7-6 of both bytes), channels 0 to 49
    std::uint8_t region_low = 0x80;
    std::uint8_t rf_power = 30;  // dBm, 0 to 30
    std::uint8_t baud_index = 5;
    std::uint8_t antenna_mask = 0x01;
    std::uint8_t beep = 1;
    std::array<std::uint8_t, 3> buzzer_led{};
    std::uint32_t buzzer_requests = 0;

    // Work and auto-running modes.
    std::uint8_t work_mode = work_mode::kAnswer;
    std::uint8_t auto_output = auto_output::kLinkAndBuffer;
    std::uint8_t auto_second = 0;          // second auto-running byte, kept and shown
    std::uint8_t inventory_interval = 10;  // units of 100 ms (0 counts as 1)
    std::uint8_t tag_type = tag_type::kGen2;
    std::uint8_t eas_sensitivity = 0;
    std::uint8_t trigger_time = 0;
    std::uint8_t pulse_output = 0;
    std::uint8_t tid_address = 0;
    std::uint8_t tid_length = 0;
    std::array<std::uint8_t, 36> mask_block{};  // bank, start (2), bit length, 32 mask bytes
    bool trigger_input = false;

    // I/O, relay and clock.
    std::uint8_t relay = 0;
    std::uint8_t gpio_outputs = 0;
    std::uint8_t gpio_inputs = 0;
    std::uint8_t rev_delay = 0;

    // Reader-side tag buffer.
    std::uint8_t save_length = 0;  // EPC bytes kept per buffered record; 0 keeps all

    // Module identity and custom settings.
    std::uint32_t serial_number = 0x00012345;
    std::uint16_t module_version = 0x0210;
    std::uint8_t comm_type = 0;
    std::uint8_t work_time_first = 0;
    std::uint8_t work_time_second = 0;
    std::uint8_t custom_function = 0;
    std::uint8_t tag_custom_function = 0;
    bool at_mode = false;

    Calibration calibration;
    bool flash_saved = false;  // the settings were written to flash (command 0x84)
};

}  // namespace velmora::sim
