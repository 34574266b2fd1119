// Chip-specific Gen2 commands: Monza 4QT work parameter read (0x11) and write (0x12), tag
// custom function (0x3A).
#include "sim/command_context.h"
#include "sim/tag_access.h"

namespace velmora::sim {
namespace {

// E; EPC; password; [mask] -> Data 0x00, work parameter
void GetQtParameter(CommandContext& ctx) {
    TagAddress address;
    bool secured = false;
    Gen2Tag* tag = OpenTag(ctx, 0, 4, 0, address, secured);
    if (!tag) return;
    if (!tag->monza4qt) {
        ctx.AnswerTagError(tag_error::kNotSupported);
        return;
    }
    const std::uint8_t data[] = {0x00, tag->qt_parameter};
    ctx.Answer(status::kOk, data);
}

// E; EPC; 0x00; work parameter; password; [mask]
void SetQtParameter(CommandContext& ctx) {
    TagAddress address;
    bool secured = false;
    Gen2Tag* tag = OpenTag(ctx, 0, 6, 2, address, secured);
    if (!tag) return;
    if (!tag->monza4qt) {
        ctx.AnswerTagError(tag_error::kNotSupported);
        return;
    }
    if (!secured) {
        ctx.AnswerTagError(tag_error::kWrongPassword);
        return;
    }
    tag->qt_parameter = ctx.data()[address.fields_at + 1];
    ctx.Answer(status::kOk);
}

// Stores the custom-function byte; Data[0] is the byte now in force.
void SetTagCustomFunction(CommandContext& ctx) {
    ctx.settings().tag_custom_function = ctx.data()[0];
    const std::uint8_t data[] = {ctx.settings().tag_custom_function};
    ctx.Answer(status::kOk, data);
}

}  // namespace

void RegisterGen2ChipCommands(CommandTable& table) {
    table.AddVariable(0x11, GetQtParameter, 5);
    table.AddVariable(0x12, SetQtParameter, 7);
    table.Add(0x3A, SetTagCustomFunction, 1);
}

}  // namespace velmora::sim
