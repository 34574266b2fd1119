// RF calibration and test: self-test mode (0x26 enters, the bare byte 0xA5 leaves), DAC set
// (0x29) and read (0x2A), power parameter check (0x2B), DAC and power list (0x2C), start
// information (0x2D), RF output (0x30) and its deletion (0x32), test frequency (0x60 Len 9),
// AD value (0x61 Len 5), A values (0x62), automatic table (0x63) and offset (0x64) runs,
// adjustment block (0x65), antenna check (0x66), power check (0x67), DC offset (0x6C), QS
// values (0x81, 0x82), flash ROM (0x84).
#include <algorithm>

#include "sim/adjust_block.h"
#include "sim/command_context.h"
#include "sim/commands/shared_codes.h"

namespace velmora::sim {
namespace {

Calibration& Cal(CommandContext& ctx) {
    return ctx.settings().calibration;
}

bool PowerListSet(const Calibration& c) {
    return std::any_of(c.dac_power_list.begin(), c.dac_power_list.end(),
                       [](std::uint8_t b) { return b != 0; });
}

void EnterSelfTest(CommandContext& ctx) {
    Cal(ctx).self_test = true;
    ctx.Answer(status::kOk);
}

void LeaveSelfTest(CommandContext& ctx) {
    Cal(ctx).self_test = false;
    ctx.Answer(status::kOk);
}

void SetDac(CommandContext& ctx) {
    Cal(ctx).dac = ctx.data()[0];
    ctx.Answer(status::kOk);
}

void GetDac(CommandContext& ctx) {
    const std::uint8_t data[] = {Cal(ctx).dac};
    ctx.Answer(status::kOk, data);
}

// Data[0]: 0 when a DAC and power list is stored, 1 when none is.
void CheckPowerParameter(CommandContext& ctx) {
    const std::uint8_t data[] = {static_cast<std::uint8_t>(PowerListSet(Cal(ctx)) ? 0 : 1)};
    ctx.Answer(status::kOk, data);
}

void SolidifyDacAndPowerList(CommandContext& ctx) {
    std::copy(ctx.data().begin(), ctx.data().end(), Cal(ctx).dac_power_list.begin());
    const std::uint8_t data[] = {0x00};
    ctx.Answer(status::kOk, data);
}

// Firmware major, minor, RF power, DAC, region bytes (2), self-test mode, power list stored,
// antenna mask.
void GetStartInformation(CommandContext& ctx) {
    const ReaderSettings& s = ctx.settings();
    const std::uint8_t data[] = {s.firmware_major,
                                 s.firmware_minor,
                                 s.rf_power,
                                 s.calibration.dac,
                                 s.region_high,
                                 s.region_low,
                                 static_cast<std::uint8_t>(s.calibration.self_test ? 1 : 0),
                                 static_cast<std::uint8_t>(PowerListSet(s.calibration) ? 1 : 0),
                                 s.antenna_mask};
    ctx.Answer(status::kOk, data);
}

void SetRfOutput(CommandContext& ctx) {
    Cal(ctx).rf_output = ctx.data()[0];
    ctx.Answer(status::kOk);
}

void DeleteRfOutput(CommandContext& ctx) {
    Cal(ctx).rf_output = 0;
    const std::uint8_t data[] = {0x00};
    ctx.Answer(status::kOk, data);
}

// selector (0-7); first value (4, LE); second value (4, LE)
void SetAValue(CommandContext& ctx) {
    const std::uint8_t selector = ctx.data()[0];
    if (selector > 7) {
        ctx.Answer(status::kParameterError);
        return;
    }
    Cal(ctx).a_values[static_cast<std::size_t>(selector) * 2] = LittleEndian32(&ctx.data()[1]);
    Cal(ctx).a_values[selector * 2 + 1] = LittleEndian32(&ctx.data()[5]);
    ctx.Answer(status::kOk);
}

void AutoTable(CommandContext& ctx) {
    Calibration& c = Cal(ctx);
    for (std::size_t i = 0; i < c.auto_table.size(); ++i) {
        c.auto_table[i] = static_cast<std::uint8_t>(c.dac + 3 * i + ctx.settings().rf_power);
    }
    ++c.auto_runs;
    ctx.delay = ctx.state.options.calibration_run;
    ctx.Answer(status::kOk);
}

void AutoOffset(CommandContext& ctx) {
    Calibration& c = Cal(ctx);
    c.dc_offset = static_cast<std::uint16_t>(0x0800 + (c.dac & 0x1F));
    ++c.auto_runs;
    ctx.delay = ctx.state.options.calibration_run;
    ctx.Answer(status::kOk);
}

void GetAdjustPara(CommandContext& ctx) {
    ctx.Answer(status::kOk, ComposeAdjustBlock(Cal(ctx)));
}

void SetCheckAntenna(CommandContext& ctx) {
    Cal(ctx).check_antenna = ctx.data()[0];
    ctx.Answer(status::kOk);
}

// Forward power in 0.1 dBm (2 bytes LE), then the reflected power (2 bytes LE): 20 dB below
// the forward power while the antenna check is on, 0 when it is off.
void GetCheckPower(CommandContext& ctx) {
    const std::uint16_t forward = static_cast<std::uint16_t>(ctx.settings().rf_power * 10);
    const std::uint16_t reflected =
        Cal(ctx).check_antenna && forward > 200 ? static_cast<std::uint16_t>(forward - 200) : 0;
    Bytes data;
    AppendLittleEndian16(data, forward);
    AppendLittleEndian16(data, reflected);
    ctx.Answer(status::kOk, data);
}

void SetDcOffset(CommandContext& ctx) {
    Cal(ctx).dc_offset = static_cast<std::uint16_t>(ctx.data()[0] | (ctx.data()[1] << 8));
    ctx.Answer(status::kOk);
}

void SetQs(CommandContext& ctx) {
    Cal(ctx).qs_first = ctx.data()[0];
    Cal(ctx).qs_second = ctx.data()[1];
    ctx.Answer(status::kOk);
}

void GetQs(CommandContext& ctx) {
    const std::uint8_t data[] = {Cal(ctx).qs_first, Cal(ctx).qs_second};
    ctx.Answer(status::kOk, data);
}

void SetFlashRom(CommandContext& ctx) {
    ctx.settings().flash_saved = true;
    ctx.Answer(status::kOk);
}

}  // namespace

void EnableTestFrequency(CommandContext& ctx) {
    Cal(ctx).test_frequency = LittleEndian32(&ctx.data()[0]);
    Cal(ctx).test_frequency_on = ctx.data()[4];
    ctx.Answer(status::kOk);
}

// Selector 0: forward power AD, 1: reflected power AD, others: DAC-derived. 2 bytes, LE.
void GetAdValue(CommandContext& ctx) {
    const std::uint8_t selector = ctx.data()[0];
    const ReaderSettings& s = ctx.settings();
    std::uint16_t value = 0;
    if (selector == 0) {
        value = static_cast<std::uint16_t>(200 + 25 * s.rf_power);
    } else if (selector == 1) {
        value = static_cast<std::uint16_t>(20 + s.rf_power);
    } else {
        value = static_cast<std::uint16_t>(s.calibration.dac * 4 + selector);
    }
    Bytes data;
    AppendLittleEndian16(data, value);
    ctx.Answer(status::kOk, data);
}

void RegisterCalibrationCommands(CommandTable& table) {
    table.Add(0x26, EnterSelfTest, 0);
    table.Add(0xA5, LeaveSelfTest, 0);
    table.Add(0x29, SetDac, 1);
    table.Add(0x2A, GetDac, 0);
    table.Add(0x2B, CheckPowerParameter, 0);
    table.Add(0x2C, SolidifyDacAndPowerList, 31);
    table.Add(0x2D, GetStartInformation, 0);
    table.Add(0x30, SetRfOutput, 1);
    table.Add(0x32, DeleteRfOutput, 0);
    table.Add(0x62, SetAValue, 9);
    table.Add(0x63, AutoTable, 0);
    table.Add(0x64, AutoOffset, 0);
    table.Add(0x65, GetAdjustPara, 0);
    table.Add(0x66, SetCheckAntenna, 1);
    table.Add(0x67, GetCheckPower, 0);
    table.Add(0x6C, SetDcOffset, 2);
    table.Add(0x81, SetQs, 2);
    table.Add(0x82, GetQs, 0);
    table.Add(0x84, SetFlashRom, 0);
    RegisterSharedCodeCommands(table);
}

}  // namespace velmora::sim
