// AT mode (0x4D: mode byte 1 enters, 0 leaves; a 6-byte answer, Len 5) and transparent
// pass-through (0x4E: leading byte, payload; Status 0 with the target's answer as Data).
#include "sim/command_context.h"

namespace velmora::sim {
namespace {

void ChangeAtMode(CommandContext& ctx) {
    const std::uint8_t mode = ctx.data()[0];
    if (mode > 1) {
        ctx.Answer(status::kParameterError);
        return;
    }
    const bool entering = mode == 1 && !ctx.settings().at_mode;
    ctx.settings().at_mode = mode == 1;
    if (entering) ctx.chatter = ctx.state.options.at_chatter;
    ctx.Answer(status::kOk);
}

void TransparentCommand(CommandContext& ctx) {
    const std::uint8_t leading = ctx.data()[0];
    const ByteView payload = ByteView(ctx.data()).subspan(1);
    const auto& target = ctx.state.options.pass_through;
    const Bytes answer = target ? target(leading, payload) : Bytes(payload.begin(), payload.end());
    ctx.Answer(status::kOk, answer);
}

}  // namespace

void RegisterAtModeCommands(CommandTable& table) {
    table.Add(0x4D, ChangeAtMode, 1);
    table.AddVariable(0x4E, TransparentCommand, 1);
}

}  // namespace velmora::sim
