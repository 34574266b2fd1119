// velmora kill: kill a Gen2 tag for good, with its kill password.
//   kill --epc HEX | --mask ... | --any-tag  --password HEX  [--yes]
// The kill cannot be undone: --yes confirms it, or the user is asked on a terminal.

#include <iostream>

#include "support/confirm.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/tag_target.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

struct KillOptions {
    TagTargetText target;
    std::string password;
    bool yes = false;
};

// The tag's refusals of a kill, in the kill password's terms.
void CheckKill(const Call& call, int result, unsigned tag_error) {
    if (result != VELMORA_STATUS_TAG_ERROR) return call.Check(result);
    switch (tag_error) {
        case 0x00:
            ThrowTagRefusal(tag_error,
                            "other error; a tag whose kill password is 00000000 cannot be "
                            "killed: write a kill password first (reserved bank, words 0-1)");
        case 0x02:
            ThrowTagRefusal(tag_error, "wrong kill password");
        default:
            call.Check(result, tag_error);
    }
}

int RunKill(Tool& tool, const KillOptions& options) {
    const TagTarget target = ResolveTagTarget(options.target, Selector::kRequired);
    const auto password = ParsePassword(options.password, "--password");
    ConfirmIrreversible("kill " + target.description, options.yes);
    auto session = tool.OpenReader();
    Call call;
    const velmora_selector selector = SelectorOf(target);
    const int result =
        session->Took(call, velmora_kill(session->reader(), &selector, PasswordValue(password)));
    CheckKill(call, result, call.TagError().value_or(0));
    if (JsonOutput()) {
        nlohmann::json line = target.naming;
        line["killed"] = true;
        EmitJson(line);
    } else {
        std::cout << "killed " << target.description << "\n";
    }
    return kExitOk;
}

}  // namespace

void Register_kill(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<KillOptions>();
    CLI::App* command = tool.Add(app, "kill", "Kill a Gen2 tag (it never answers again)",
                                 [&tool, options] { return RunKill(tool, *options); });
    AddTagTargetOptions(*command, options->target, Selector::kRequired);
    command->add_option("--password", options->password, "Kill password, 8 hex digits")->required();
    command->add_flag("--yes", options->yes, "Confirm the kill (needed when stdin is no terminal)");
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool
