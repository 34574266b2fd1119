// Gen2 kill (0x05), lock (0x06), block lock (0x0E), privacy (0x08 by EPC, 0x09 without EPC,
// 0x0A reset, 0x0B check) and EAS (0x0C configure, 0x0D alarm).
//
// Lock (0x06) fields: area (0 kill password, 1 access password, 2 EPC, 3 TID, 4 User),
// protection (0 unlocked, 1 permanently unlocked, 2 locked: writable, and for passwords
// readable, only with the access password, 3 permanently locked). Lock, block lock, privacy,
// EAS configure and the QT commands need the secured state (the right access password, or a
// tag whose access password is 0); otherwise tag error 0x02.
#include "sim/command_context.h"
#include "sim/tag_access.h"

namespace velmora::sim {
namespace {

bool RequireSecured(CommandContext& ctx, bool secured) {
    if (!secured) ctx.AnswerTagError(tag_error::kWrongPassword);
    return secured;
}

bool IsPermanent(LockState state) {
    return state == LockState::kPermaLocked || state == LockState::kPermaUnlocked;
}

// E; EPC; kill password; [mask]
void Kill(CommandContext& ctx) {
    TagAddress address;
    Gen2Tag* tag = LocateTag(ctx, 0, 4, address);
    if (!tag) return;
    const auto given = PasswordAt(ctx.data(), address.fields_at);
    if (tag->KillPassword() == std::array<std::uint8_t, 4>{}) {
        ctx.AnswerTagError(tag_error::kOther);  // a tag with kill password 0 cannot be killed
        return;
    }
    if (given != tag->KillPassword()) {
        ctx.AnswerTagError(tag_error::kWrongPassword);
        return;
    }
    tag->killed = true;
    ctx.Answer(status::kOk);
}

// E; EPC; area; protection; password; [mask]
void Lock(CommandContext& ctx) {
    TagAddress address;
    bool secured = false;
    Gen2Tag* tag = OpenTag(ctx, 0, 6, 2, address, secured);
    if (!tag) return;
    const std::uint8_t area = ctx.data()[address.fields_at];
    const std::uint8_t protection = ctx.data()[address.fields_at + 1];
    if (area >= kLockAreaCount || protection > 3) {
        ctx.Answer(status::kParameterError);
        return;
    }
    if (!RequireSecured(ctx, secured)) return;
    LockState& state = tag->locks[area];
    const auto wanted = static_cast<LockState>(protection);
    if (IsPermanent(state) && state != wanted) {
        ctx.AnswerTagError(tag_error::kMemoryLocked);
        return;
    }
    state = wanted;
    ctx.Answer(status::kOk);
}

// E; EPC; password; block-lock byte (bit i locks User words 4i..4i+3 for ever); [mask]
void BlockLock(CommandContext& ctx) {
    TagAddress address;
    bool secured = false;
    Gen2Tag* tag = OpenTag(ctx, 0, 5, 0, address, secured);
    if (!tag || !RequireSecured(ctx, secured)) return;
    const std::uint8_t blocks = ctx.data()[address.fields_at + 4];
    const std::size_t user_blocks = tag->BankWords(bank::kUser) / kUserBlockWords;
    if (user_blocks < 8 && (blocks >> user_blocks) != 0) {
        ctx.AnswerTagError(tag_error::kMemoryOverrun);
        return;
    }
    tag->user_block_locks |= blocks;
    ctx.Answer(status::kOk);
}

// E; EPC; password; [mask]
void SetPrivacyByEpc(CommandContext& ctx) {
    TagAddress address;
    bool secured = false;
    Gen2Tag* tag = OpenTag(ctx, 0, 4, 0, address, secured);
    if (!tag || !RequireSecured(ctx, secured)) return;
    tag->privacy = true;
    ctx.Answer(status::kOk);
}

// password: the first tag that answers goes private.
void SetPrivacyWithoutEpc(CommandContext& ctx) {
    Gen2Tag* tag = ctx.state.field.FindByEpc({}, ctx.settings().antenna_mask);
    if (!tag) {
        ctx.Answer(status::kNoTag);
        return;
    }
    const auto secured = Authenticate(*tag, PasswordAt(ctx.data(), 0));
    if (!secured || !*secured) {
        ctx.AnswerTagError(tag_error::kWrongPassword);
        return;
    }
    tag->privacy = true;
    ctx.Answer(status::kOk);
}

bool PrivateInField(const Gen2Tag& tag, std::uint8_t antenna_mask) {
    Gen2Tag visible = tag;
    visible.privacy = false;
    return tag.privacy && TagField::Answers(visible, antenna_mask);
}

// password: every private tag whose access password it is becomes public again.
void ResetPrivacy(CommandContext& ctx) {
    const auto password = PasswordAt(ctx.data(), 0);
    bool any_private = false, any_reset = false;
    for (Gen2Tag& tag : ctx.state.field.gen2) {
        if (!PrivateInField(tag, ctx.settings().antenna_mask)) continue;
        any_private = true;
        const auto secured = Authenticate(tag, password);
        if (secured && *secured) {
            tag.privacy = false;
            any_reset = true;
        }
    }
    if (!any_private) {
        ctx.Answer(status::kNoTag);
    } else if (!any_reset) {
        ctx.AnswerTagError(tag_error::kWrongPassword);
    } else {
        ctx.Answer(status::kOk);
    }
}

// Data[0]: 1 when a private tag is in the field, else 0; Status 0xFB with no live tag at all.
void CheckPrivacy(CommandContext& ctx) {
    bool any_tag = false;
    std::uint8_t privacy = 0;
    for (const Gen2Tag& tag : ctx.state.field.gen2) {
        Gen2Tag visible = tag;
        visible.privacy = false;
        if (!TagField::Answers(visible, ctx.settings().antenna_mask)) continue;
        any_tag = true;
        if (tag.privacy) privacy = 1;
    }
    if (!any_tag) {
        ctx.Answer(status::kNoTag);
        return;
    }
    const std::uint8_t data[] = {privacy};
    ctx.Answer(status::kOk, data);
}

// E; EPC; password; EAS byte (bit 0: EAS on); [mask]
void EasConfigure(CommandContext& ctx) {
    TagAddress address;
    bool secured = false;
    Gen2Tag* tag = OpenTag(ctx, 0, 5, 0, address, secured);
    if (!tag || !RequireSecured(ctx, secured)) return;
    tag->eas = (ctx.data()[address.fields_at + 4] & 0x01) != 0;
    ctx.Answer(status::kOk);
}

// Status 0 when a tag with EAS on answers in the field (the alarm), 0xFB otherwise.
void EasAlarm(CommandContext& ctx) {
    for (const Gen2Tag& tag : ctx.state.field.gen2) {
        if (tag.eas && TagField::Answers(tag, ctx.settings().antenna_mask)) {
            ctx.Answer(status::kOk);
            return;
        }
    }
    ctx.Answer(status::kNoTag);
}

}  // namespace

void RegisterGen2SecurityCommands(CommandTable& table) {
    table.AddVariable(0x05, Kill, 5);
    table.AddVariable(0x06, Lock, 7);
    table.AddVariable(0x08, SetPrivacyByEpc, 5);
    table.Add(0x09, SetPrivacyWithoutEpc, 4);
    table.Add(0x0A, ResetPrivacy, 4);
    table.Add(0x0B, CheckPrivacy, 0);
    table.AddVariable(0x0C, EasConfigure, 6);
    table.Add(0x0D, EasAlarm, 0);
    table.AddVariable(0x0E, BlockLock, 6);
}

}  // namespace velmora::sim
