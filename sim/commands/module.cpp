// Module identity and settings: serial number set (0x4B, behind two guard bytes) and read
// (0x4C), module version (0x83), communication type (0x6A), work time (0x60 Len 7, 0x61 Len
// 4), custom function set (0xA0) and read (0xA1).
#include "sim/command_context.h"
#include "sim/commands/shared_codes.h"

namespace velmora::sim {
namespace {

// guard (2); serial number (4, LE). Status 0xFF when the guard bytes are not the reader's.
void SetSerialNumber(CommandContext& ctx) {
    const auto& guard = ctx.state.options.serial_guard;
    if (ctx.data()[0] != guard[0] || ctx.data()[1] != guard[1]) {
        ctx.Answer(status::kParameterError);
        return;
    }
    ctx.settings().serial_number = LittleEndian32(&ctx.data()[2]);
    ctx.Answer(status::kOk);
}

void GetSerialNumber(CommandContext& ctx) {
    Bytes data;
    AppendLittleEndian32(data, ctx.settings().serial_number);
    ctx.Answer(status::kOk, data);
}

void GetModuleVersion(CommandContext& ctx) {
    Bytes data;
    AppendLittleEndian16(data, ctx.settings().module_version);
    ctx.Answer(status::kOk, data);
}

void SetCommType(CommandContext& ctx) {
    ctx.settings().comm_type = ctx.data()[0];
    ctx.Answer(status::kOk);
}

void SetCustomFunction(CommandContext& ctx) {
    ctx.settings().custom_function = ctx.data()[0];
    ctx.Answer(status::kOk);
}

void GetCustomFunction(CommandContext& ctx) {
    const std::uint8_t data[] = {ctx.settings().custom_function};
    ctx.Answer(status::kOk, data);
}

}  // namespace

void SetWorkTime(CommandContext& ctx) {
    ctx.settings().work_time_first = ctx.data()[1];
    ctx.settings().work_time_second = ctx.data()[2];
    ctx.Answer(status::kOk);
}

// Data: 0x00, first, second.
void GetWorkTime(CommandContext& ctx) {
    const std::uint8_t data[] = {0x00, ctx.settings().work_time_first,
                                 ctx.settings().work_time_second};
    ctx.Answer(status::kOk, data);
}

void RegisterModuleCommands(CommandTable& table) {
    table.Add(0x4B, SetSerialNumber, 6);
    table.Add(0x4C, GetSerialNumber, 0);
    table.Add(0x83, GetModuleVersion, 0);
    table.Add(0x6A, SetCommType, 1);
    table.Add(0xA0, SetCustomFunction, 1);
    table.Add(0xA1, GetCustomFunction, 0);
}

}  // namespace velmora::sim
