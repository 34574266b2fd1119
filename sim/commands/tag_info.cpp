// Tag-buffer information (0x43) and its clearing (0x44): the records that active-mode rounds
// collected. 0x43 answers one frame per record with Status 1 and the record as Data (see
// TagInfoRecord::Encode), then a closing frame with Status 0 and no Data (Len 5).
#include "sim/command_context.h"

namespace velmora::sim {
namespace {

void GetTagBufferInfo(CommandContext& ctx) {
    for (const TagInfoRecord& record : ctx.state.tag_info.records()) {
        ctx.Answer(status::kInventoryDone, record.Encode());
    }
    ctx.Answer(status::kOk);
}

void ClearTagBuffer(CommandContext& ctx) {
    ctx.state.tag_info.Clear();
    ctx.Answer(status::kOk);
}

}  // namespace

void RegisterTagInfoCommands(CommandTable& table) {
    table.Add(0x43, GetTagBufferInfo, 0);
    table.Add(0x44, ClearTagBuffer, 0);
}

}  // namespace velmora::sim
