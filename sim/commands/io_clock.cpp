// I/O, relay and clock: relay (0x45), GPIO outputs (0x46) and status (0x47), real-time clock
// set (0x41) and read (0x42), answer delay set (0x27) and read (0x31).
#include <algorithm>

#include "sim/command_context.h"

namespace velmora::sim {
namespace {

void SetRelay(CommandContext& ctx) {
    ctx.settings().relay = ctx.data()[0];
    ctx.Answer(status::kOk);
}

void SetGpio(CommandContext& ctx) {
    ctx.settings().gpio_outputs = ctx.data()[0] & 0x0F;
    ctx.Answer(status::kOk);
}

// Bits 0-3: the output lines as last set; bits 4-7: the input lines.
void GetGpioStatus(CommandContext& ctx) {
    const ReaderSettings& s = ctx.settings();
    const std::uint8_t data[] = {
        static_cast<std::uint8_t>((s.gpio_outputs & 0x0F) | ((s.gpio_inputs & 0x0F) << 4))};
    ctx.Answer(status::kOk, data);
}

void SetClock(CommandContext& ctx) {
    std::array<std::uint8_t, 6> fields{};
    std::copy(ctx.data().begin(), ctx.data().end(), fields.begin());
    ctx.Answer(ctx.state.clock.Set(fields, ctx.now) ? status::kOk : status::kParameterError);
}

void GetClock(CommandContext& ctx) {
    const auto fields = ctx.state.clock.Read(ctx.now);
    ctx.Answer(status::kOk, fields);
}

void SetRevDelay(CommandContext& ctx) {
    ctx.settings().rev_delay = ctx.data()[0];
    ctx.Answer(status::kOk);
}

void GetRevDelay(CommandContext& ctx) {
    const std::uint8_t data[] = {ctx.settings().rev_delay};
    ctx.Answer(status::kOk, data);
}

}  // namespace

void RegisterIoClockCommands(CommandTable& table) {
    table.Add(0x45, SetRelay, 1);
    table.Add(0x46, SetGpio, 1);
    table.Add(0x47, GetGpioStatus, 0);
    table.Add(0x41, SetClock, 6);
    table.Add(0x42, GetClock, 0);
    table.Add(0x27, SetRevDelay, 1);
    table.Add(0x31, GetRevDelay, 0);
}

}  // namespace velmora::sim
