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
    const Bytes parameterBytes = in.Take(kParameterBytes);

    FuzzLink& fuzzLink = FuzzLink::Get();
    velmora::testing::ScriptedPeer& reader = fuzzLink.Begin(flags);
    velmora::link::Exchange().scanTime = parameterBytes.empty() ? 0 : parameterBytes[0];

    Fence fence;
    std::vector<Bytes> chunks;
    std::vector<std::uint32_t> delays;
    for (TimedChunk& chunk : AnswerScript(in, flags, command.cmd)) {
        if (chunks.empty()) fence.replyData = chunk.bytes[0] > 5 ? chunk.bytes[0] - 5u : 0u;
        chunks.push_back(std::move(chunk.bytes));
        delays.push_back(chunk.delayMs);
    }
    if (command.unasked) {
        std::uint32_t at = 0;
        for (std::size_t i = 0; i < chunks.size(); ++i)
            reader.Arrive(std::move(chunks[i]), at += delays[i]);
    } else {
        reader.AnswerNextWriteInChunks(std::move(chunks), std::move(delays));
    }

    FuzzInput parameters(parameterBytes.data(), parameterBytes.size());
    unsigned char* address = fence.Scalar<unsigned char>(0xFF);
    const int result = command.call(parameters, fence, address, fuzzLink.handle());
    Expect(result >= -3 && result <= 0xFF, "result is a code or a status byte");
    return 0;
}
