// The exported commands as the command fuzz target calls them: each entry calls one
// function with its request parameters taken from the input and every caller buffer
// fenced at exactly the size the function promises to respect.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace velmora::fuzz {

// Request parameters: a fixed block of the input, so that the answer script behind it
// starts at the same place whatever the command reads.
inline constexpr std::size_t kParameterBytes = 16;

using CommandCall = int (*)(FuzzInput& parameters, Fence& fence, unsigned char* address,
                            int handle);

struct FuzzCommand {
    const char* name;
    std::uint8_t cmd;         // the Cmd sent: the echo a repaired answer carries
    std::uint8_t answerData;  // Data bytes of a successful answer (for the seed corpus)
    CommandCall call;
    // Frames of a seed answer when one successful frame is not enough (trains); null:
    // one frame with Status 0 and `answerData` zero bytes.
    std::vector<Bytes> (*seedFrames)() = nullptr;
    // The call sends nothing and reads what the reader sent unasked: the answer script's
    // bytes arrive from the start of the call rather than after a request.
    bool unasked = false;
};

// Every entry of every command_*.cpp file, sorted by name so the index an input names
// does not depend on link order.
const std::vector<FuzzCommand>& Commands();

struct RegisterCommands {
    RegisterCommands(std::initializer_list<FuzzCommand> commands);
};

}  // namespace velmora::fuzz
