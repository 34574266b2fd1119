/*
 * Picks one of two handlers for a shared command code by the size of its Data, and answers a
 * length error itself when the size fits neither.
 */
#include "sim/commands/shared_codes.h"

namespace velmora::sim {
namespace {

void Command60(CommandContext& ctx) {
    if (ctx.data().size() == 5) {
        EnableTestFrequency(ctx);
    } else if (ctx.data().size() == 3) {
        SetWorkTime(ctx);
    } else {
        // Four bytes lie between the two valid sizes, so they have to be refused here.
        ctx.Answer(status::kLengthError);
    }
}

void Command61(CommandContext& ctx) {
    if (ctx.data().size() == 1) {
        GetAdValue(ctx);
    } else if (ctx.data().empty()) {
        GetWorkTime(ctx);
    } else {
        ctx.Answer(status::kLengthError);
    }
}

}  // namespace

void RegisterSharedCodeCommands(CommandTable& table) {
    table.AddVariable(0x60, Command60, 3, 5);
    table.AddVariable(0x61, Command61, 0, 1);
}

}  // namespace velmora::sim
