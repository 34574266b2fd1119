// Every exported command fed an arbitrary answer on the scripted serial link.
//   byte 0      flags (fuzz_support.h)
//   bytes 1-2   which command (little-endian, modulo the number of commands)
//   bytes 3-18  request parameters (command_table.h)
//   rest        the answer script, scheduled after the request is written
// Caller buffers are heap blocks of exactly the promised size (Fence), so any write past
// them stops the run under AddressSanitizer.
#include <velmora.h>

#include "fuzz/command_table.h"
#include "link/exchange_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora::fuzz;
    const std::vector<FuzzCommand>& commands = Commands();
    FuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    const FuzzCommand& command = commands[in.U16() % commands.size()];
    const Bytes parameter_bytes = in.Take(kParameterBytes);

    FuzzLink& fuzz_link = FuzzLink::Get();
    fuzz_link.Begin(flags);
    velmora::link::Exchange().scanTime = parameter_bytes.empty() ? 0 : parameter_bytes[0];

    Fence fence;
    std::vector<TimedChunk> answer = AnswerScript(in, flags, command.cmd);
    if (!answer.empty()) {
        const std::uint8_t len = answer.front().bytes[0];
        fence.replyData = len > 5 ? len - 5u : 0u;
    }
    fuzz_link.Answer(std::move(answer), command.unasked);

    FuzzInput parameters(parameter_bytes.data(), parameter_bytes.size());
    unsigned char* address = fence.Scalar<unsigned char>(0xFF);
    const int result = command.call(parameters, fence, address, fuzz_link.handle());
    Expect(result >= -3 && result <= 0xFF, "result is a code or a status byte");
    return 0;
}
