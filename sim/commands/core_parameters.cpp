// Core parameters: region (0x22), address (0x24), scan time (0x25), RF power (0x2F), buzzer
// and LED (0x33), system parameter record (0x36), antenna multiplexing (0x3F), beep (0x40).
#include <algorithm>

#include "sim/command_context.h"
#include "sim/region.h"

namespace velmora::sim {
namespace {

constexpr std::uint8_t kMaxRfPower = 30;

// The two bytes are checked as a pair before either is stored, so a refused request leaves the old
// region whole.
void SetRegion(CommandContext& ctx) {
    if (!RegionBytesValid(ctx.data()[0], ctx.data()[1])) {
        ctx.Answer(status::kParameterError);
        return;
    }
    ctx.settings().region_high = ctx.data()[0];
    ctx.settings().region_low = ctx.data()[1];
    ctx.Answer(status::kOk);
}

void SetAddress(CommandContext& ctx) {
    const std::uint8_t address = ctx.data()[0];
    if (address == 0xFF) {  // the broadcast address cannot be a reader's own
        ctx.Answer(status::kParameterError);
        return;
    }
    // Must come before Answer, which takes the sender address from the settings. A refused 0xFF is
    // therefore answered from the old address.
    ctx.settings().address = address;
    ctx.Answer(status::kOk);  // already from the new address
}

void SetScanTime(CommandContext& ctx) {
    ctx.settings().scan_time = ctx.data()[0];
    ctx.Answer(status::kOk);
}

// The limit is inclusive: 30 is stored, 31 is refused and the old power stays.
void SetRfPower(CommandContext& ctx) {
    if (ctx.data()[0] > kMaxRfPower) {
        ctx.Answer(status::kParameterError);
        return;
    }
    ctx.settings().rf_power = ctx.data()[0];
    ctx.Answer(status::kOk);
}

// Copying three bytes relies on the exact Data length given at registration. The counter goes up
// on each request, even when the bytes are unchanged.
void BuzzerAndLed(CommandContext& ctx) {
    std::copy(ctx.data().begin(), ctx.data().begin() + 3, ctx.settings().buzzer_led.begin());
    ++ctx.settings().buzzer_requests;
    ctx.Answer(status::kOk);
}

// The order of the fields is the record's layout: six single bytes, the mask block, then three
// more bytes only when the long_system_record option is on.
void GetSystemParameter(CommandContext& ctx) {
    const ReaderSettings& s = ctx.settings();
    Bytes record = {s.rf_power,    s.work_mode,          s.auto_output,
                    s.auto_second, s.inventory_interval, s.tag_type};
    record.insert(record.end(), s.mask_block.begin(), s.mask_block.end());
    if (ctx.state.options.long_system_record) {
        record.push_back(s.eas_sensitivity);
        record.push_back(s.trigger_time);
        record.push_back(s.pulse_output);
    }
    ctx.Answer(status::kOk, record);
}

void SetAntennaMultiplexing(CommandContext& ctx) {
    if (ctx.data()[0] == 0) {  // at least one antenna must stay on
        ctx.Answer(status::kParameterError);
        return;
    }
    // One bit per antenna, bit 0 for antenna 1: 0x05 selects antennas 1 and 3.
    ctx.settings().antenna_mask = ctx.data()[0];
    ctx.Answer(status::kOk);
}

void SetBeep(CommandContext& ctx) {
    ctx.settings().beep = ctx.data()[0];
    ctx.Answer(status::kOk);
}

}  // namespace

// The last argument is the exact Data length. Handlers index Data without checking its size, so it
// must cover the highest index they read: SetRegion reads index 1 and needs 2.
void RegisterCoreParameterCommands(CommandTable& table) {
    table.Add(0x22, SetRegion, 2);
    table.Add(0x24, SetAddress, 1);
    table.Add(0x25, SetScanTime, 1);
    table.Add(0x2F, SetRfPower, 1);
    table.Add(0x33, BuzzerAndLed, 3);
    table.Add(0x36, GetSystemParameter, 0);
    table.Add(0x3F, SetAntennaMultiplexing, 1);
    table.Add(0x40, SetBeep, 1);
}

}  // namespace velmora::sim
