// velmora kill: kill a Gen2 tag for good, with its kill password.
//   kill [--epc HEX | --mask ...] --password HEX
#include <velmora.h>

#include <iostream>

#include "support/outcome.h"
#include "support/tag_target.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

struct KillOptions {
    TagTargetText target;
    std::string password;
};

int RunKill(Tool& tool, const KillOptions& options) {
    const TagTarget target = ResolveTagTarget(options.target);
    const auto password = ParsePassword(options.password, "--password");
    auto session = tool.Open();
    unsigned int error = 0;
    const Call call;
    call.Check(KillTag_G2(session->address(), target.epc.data(), target.epc_words, password.data(),
                          target.mask_bank, target.mask_address.data(), target.mask_bits,
                          target.mask_bytes.data(), &error, session->handle()),
               &error);
    std::cout << "killed " << target.description << "\n";
    return kExitOk;
}

}  // namespace

void Register_kill(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<KillOptions>();
    CLI::App* command = tool.Add(app, "kill", "Kill a Gen2 tag (it never answers again)",
                                 [&tool, options] { return RunKill(tool, *options); });
    AddTagTargetOptions(*command, options->target);
    command->add_option("--password", options->password, "Kill password, 8 hex digits")->required();
}

}  // namespace velmora::tool
