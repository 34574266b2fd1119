// velmora gpio: read the GPIO lines, or set the outputs.
//   gpio                 the state byte: bits 0-3 the outputs, bits 4-7 the inputs
//   gpio --set 0x05      set the output byte
#include <velmora.h>

#include <iostream>

#include "support/hex.h"
#include "support/outcome.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

struct GpioOptions {
    std::string set;
    bool json = false;
};

std::string Lines(unsigned bits) {
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += std::string(i ? " " : "") + ((bits >> i) & 1 ? "1" : "0");
    return text;
}

int RunGpio(Tool& tool, const GpioOptions& options) {
    std::optional<unsigned long> value;
    if (!options.set.empty()) {
        value = ParseNumber(options.set, 0xFF);
        if (!value) throw UsageError("--set needs a byte value, e.g. 0x05");
    }
    auto session = tool.Open();
    const Call call;
    if (value) {
        call.Check(
            SetGPIO(session->address(), static_cast<unsigned char>(*value), session->handle()));
        std::cout << "gpio outputs: " << HexByte(static_cast<unsigned>(*value)) << "\n";
        return kExitOk;
    }
    unsigned char state = 0;
    call.Check(GetGPIOStatus(session->address(), &state, session->handle()));
    if (options.json) {
        std::cout << nlohmann::json{{"state", state},
                                    {"outputs", state & 0x0F},
                                    {"inputs", state >> 4}}
                         .dump()
                  << "\n";
        return kExitOk;
    }
    std::cout << "gpio     " << HexByte(state) << "\n"
              << "outputs  " << Lines(state & 0x0F) << "   (1 2 3 4)\n"
              << "inputs   " << Lines(state >> 4) << "   (1 2 3 4)\n";
    return kExitOk;
}

}  // namespace

void Register_gpio(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<GpioOptions>();
    CLI::App* command = tool.Add(app, "gpio", "Read the GPIO lines, or set the outputs",
                                 [&tool, options] { return RunGpio(tool, *options); });
    command->add_option("--set", options->set, "Set the output byte")->type_name("BYTE");
    command->add_flag("--json", options->json, "JSON output");
}

}  // namespace velmora::tool
