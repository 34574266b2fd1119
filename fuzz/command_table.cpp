/*
 * Collects the fuzz commands that RegisterCommands objects add and hands out one copy sorted by
 * name. The copy is made on the first Commands call, so entries registered after that would not
 * appear in it.
 */
#include "fuzz/command_table.h"

#include <algorithm>
#include <cstring>

namespace velmora::fuzz {

namespace {
std::vector<FuzzCommand>& Registry() {
    // A function-local static is created on first use, so registrations work whichever source
    // file's static objects are initialised first.
    static std::vector<FuzzCommand> commands;
    return commands;
}
}  // namespace

RegisterCommands::RegisterCommands(std::initializer_list<FuzzCommand> commands) {
    Registry().insert(Registry().end(), commands.begin(), commands.end());
}

const std::vector<FuzzCommand>& Commands() {
    static const std::vector<FuzzCommand> sorted = [] {
        std::vector<FuzzCommand> all = Registry();
        std::sort(all.begin(), all.end(), [](const FuzzCommand& a, const FuzzCommand& b) {
            return std::strcmp(a.name, b.name) < 0;
        });
        return all;
    }();
    return sorted;
}

}  // namespace velmora::fuzz
