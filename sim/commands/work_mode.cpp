// Work and auto-running modes: work mode (0x35), EAS sensitivity (0x37), mask (0x3B),
// auto-running response parameters (0x3C), inventory interval (0x3D), tag type (0x3E),
// notification pulse output (0x48), trigger time (0x49), TID parameter (0x4A).
#include <algorithm>

#include "codecs/frame/frame.h"
#include "sim/command_context.h"

namespace velmora::sim {
namespace {

// A handler that stores the request's one Data byte in a settings field.
template <std::uint8_t ReaderSettings::*Field>
void StoreByte(CommandContext& ctx) {
    ctx.settings().*Field = ctx.data()[0];
    ctx.Answer(status::kOk);
}

void SetWorkMode(CommandContext& ctx) {
    if (ctx.data()[0] > work_mode::kTrigger) {
        ctx.Answer(status::kParameterError);
        return;
    }
    ctx.settings().work_mode = ctx.data()[0];
    ctx.Answer(status::kOk);
}

void SetMask(CommandContext& ctx) {
    const Bytes& data = ctx.data();
    const std::size_t mask_bytes = link::MaskByteCount(data[3]);
    if (data.size() != 4 + mask_bytes) {
        ctx.Answer(status::kLengthError);
        return;
    }
    auto& block = ctx.settings().mask_block;
    std::fill(block.begin(), block.end(), 0);
    std::copy(data.begin(), data.end(), block.begin());
    ctx.Answer(status::kOk);
}

void SetAutoRunningResponse(CommandContext& ctx) {
    if (ctx.data()[0] > auto_output::kLinkOnly) {
        ctx.Answer(status::kParameterError);
        return;
    }
    ctx.settings().auto_output = ctx.data()[0];
    ctx.settings().auto_second = ctx.data()[1];
    ctx.Answer(status::kOk);
}

void SelectTagType(CommandContext& ctx) {
    if (ctx.data()[0] > tag_type::kIso6b) {
        ctx.Answer(status::kParameterError);
        return;
    }
    ctx.settings().tag_type = ctx.data()[0];
    ctx.Answer(status::kOk);
}

void SetTidParameter(CommandContext& ctx) {
    ctx.settings().tid_address = ctx.data()[0];
    ctx.settings().tid_length = ctx.data()[1];
    ctx.Answer(status::kOk);
}

}  // namespace

void RegisterWorkModeCommands(CommandTable& table) {
    table.Add(0x35, SetWorkMode, 1);
    table.Add(0x37, StoreByte<&ReaderSettings::eas_sensitivity>, 1);
    table.AddVariable(0x3B, SetMask, 4, 36);
    table.Add(0x3C, SetAutoRunningResponse, 2);
    table.Add(0x3D, StoreByte<&ReaderSettings::inventory_interval>, 1);
    table.Add(0x3E, SelectTagType, 1);
    table.Add(0x48, StoreByte<&ReaderSettings::pulse_output>, 1);
    table.Add(0x49, StoreByte<&ReaderSettings::trigger_time>, 1);
    table.Add(0x4A, SetTidParameter, 2);
}

}  // namespace velmora::sim
