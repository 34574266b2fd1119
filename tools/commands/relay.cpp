// velmora relay --set BYTE | on | off: set the reader's relay. The reader has no command that
// reads the relay back, so there is nothing to show without --set.

#include <iostream>

#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

int RunRelay(Tool& tool, const std::string& text) {
    std::optional<unsigned long> value;
    if (text == "on") value = 1;
    if (text == "off") value = 0;
    if (!value) value = ParseNumber(text, 0xFF);
    if (!value) {
        throw UsageError(text.empty()
                             ? "give the relay state: on, off or a byte value (the "
                               "reader cannot report it)"
                             : "'" + text + "' is not a relay state: give on, off or a byte value");
    }
    auto session = tool.OpenReader();
    Call call;
    session->Require(call, velmora_set_relay(session->reader(), static_cast<std::uint8_t>(*value)));
    if (JsonOutput()) {
        EmitJson({{"relay", *value}});
    } else {
        std::cout << "relay: " << HexByte(static_cast<unsigned>(*value)) << "\n";
    }
    return kExitOk;
}

}  // namespace

void Register_relay(CLI::App& app, Tool& tool) {
    auto state = std::make_shared<std::string>();
    CLI::App* command = tool.Add(app, "relay", "Set the relay: on, off or a byte value",
                                 [&tool, state] { return RunRelay(tool, *state); });
    command->add_option("state", *state, "on, off or a byte value")->type_name("STATE");
    command->add_option("--set", *state, "The same as the STATE argument")->type_name("STATE");
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool
