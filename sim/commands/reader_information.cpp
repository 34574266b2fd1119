// Reader information (0x21, the identification every open runs) and the serial baud rate
// (0x28).
#include "sim/command_context.h"

namespace velmora::sim {
namespace {

void GetReaderInformation(CommandContext& ctx) {
    const ReaderSettings& s = ctx.settings();
    const std::uint8_t data[] = {s.firmware_major, s.firmware_minor, s.reader_type, s.protocols,
                                 s.region_high,    s.region_low,     s.rf_power,    s.scan_time,
                                 s.antenna_mask,   s.beep,           s.baud_index,  s.comm_type};
    ctx.Answer(status::kOk, data);
}

void SetBaudRate(CommandContext& ctx) {
    const std::uint8_t index = ctx.data()[0];
    if (index > 6) {
        ctx.Answer(status::kParameterError);
        return;
    }
    ctx.Answer(status::kOk);  // still at the old rate
    ctx.settings().baud_index = index;
    ctx.baud_change = index;
}

}  // namespace

void RegisterIdentityCommands(CommandTable& table) {
    table.Add(0x21, GetReaderInformation, 0);
    table.Add(0x28, SetBaudRate, 1);
}

}  // namespace velmora::sim
