// velmora gpio: read the GPIO lines, or set the outputs.
//   gpio                 the state byte: bits 0-3 the outputs, bits 4-7 the inputs
//   gpio --set 0x05      set the outputs (bits 0-3), then show what the reader reads back

#include <iostream>

#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

// Splits the state byte in both directions: it selects the outputs when reading and shows which
// bits --set may not use. A state of 0x35 has outputs 0x5 and inputs 0x3.
constexpr unsigned kOutputBits = 0x0F;  // the reader has four outputs

// Writes the lowest bit first, matching the "(1 2 3 4)" legend, so 0x05 gives "1 0 1 0". Only bits
// 0 to 3 are looked at, so the caller shifts the inputs down first.
std::string Lines(unsigned bits) {
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += std::string(i ? " " : "") + ((bits >> i) & 1 ? "1" : "0");
    return text;
}

unsigned char ReadState(ReaderSession& session) {
    std::uint8_t state = 0;
    Call call;
    session.Require(call, velmora_get_gpio(session.reader(), &state));
    return state;
}

// Checks the value, opens the reader, sets the outputs if asked, and then reads the state in both
// modes. The optional keeps "--set 0", which clears all outputs, apart from a call without --set,
// which only reads.
int RunGpio(Tool& tool, const std::string& set) {
    std::optional<unsigned long> value;
    if (!set.empty()) {
        value = ParseNumber(set, 0xFF);
        if (!value) throw UsageError("--set: '" + set + "' is not a byte value, e.g. 0x05");
        // A value such as 0x15 is refused as a whole and not cut down to 0x05, so the outputs
        // never get a pattern the user did not type.
        if ((*value & ~kOutputBits) != 0) {
            throw UsageError("--set: " + set +
                             " sets bits the reader has no outputs for; it has four outputs, "
                             "bits 0-3 (0x00-0x0F)");
        }
    }
    auto session = tool.OpenReader();
    if (value) {
        Call call;
        session->Require(call,
                         velmora_set_gpio(session->reader(), static_cast<std::uint8_t>(*value)));
    }
    const unsigned char state = ReadState(*session);
    const unsigned outputs = state & kOutputBits;
    // Only the output half is compared, because the inputs in the same byte depend on what is
    // wired to the reader.
    if (value && outputs != *value) {
        throw Failure("the reader took the outputs as " + HexByte(outputs) + ", not " +
                      HexByte(static_cast<unsigned>(*value)) + " (read back)");
    }
    if (JsonOutput()) {
        EmitJson({{"gpio", {{"state", state}, {"outputs", outputs}, {"inputs", state >> 4}}}});
        return kExitOk;
    }
    if (value) {
        std::cout << "gpio outputs: " << HexByte(outputs) << " (read back)\n";
        return kExitOk;
    }
    std::cout << "gpio     " << HexByte(state) << "\n"
              << "outputs  " << Lines(outputs) << "   (1 2 3 4)\n"
              << "inputs   " << Lines(state >> 4) << "   (1 2 3 4)\n";
    return kExitOk;
}

}  // namespace

void Register_gpio(CLI::App& app, Tool& tool) {
    auto set = std::make_shared<std::string>();
    CLI::App* command = tool.Add(app, "gpio", "Read the GPIO lines, or set the outputs",
                                 [&tool, set] { return RunGpio(tool, *set); });
    command->add_option("--set", *set, "Set the outputs, bits 0-3 (0x00-0x0F)")->type_name("BYTE");
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool
