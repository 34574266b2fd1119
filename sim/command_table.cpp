/*
 * Builds the command table on the first call and returns that same const object afterwards. Add
 * overwrites an entry, so if two families claimed one code, the later registration would win.
 */
#include "sim/command_context.h"

namespace velmora::sim {

const CommandTable& ReaderCommands() {
    static const CommandTable table = [] {
        CommandTable t;
        RegisterIdentityCommands(t);
        RegisterCoreParameterCommands(t);
        RegisterWorkModeCommands(t);
        RegisterIoClockCommands(t);
        RegisterGen2InventoryCommands(t);
        RegisterGen2MemoryCommands(t);
        RegisterGen2SecurityCommands(t);
        RegisterGen2ChipCommands(t);
        RegisterTagBufferCommands(t);
        RegisterTagInfoCommands(t);
        RegisterIso6bCommands(t);
        // Also registers the shared codes 0x60 and 0x61.
        RegisterCalibrationCommands(t);
        RegisterModuleCommands(t);
        RegisterAtModeCommands(t);
        return t;
    }();
    return table;
}

}  // namespace velmora::sim
