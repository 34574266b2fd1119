// What a command handler sees: the reader's state, the request, the time, and the answer it
// builds (one frame or several, an extra delay, a baud change that follows the answer).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/bytes.h"
#include "sim/clock.h"
#include "sim/frame_builder.h"
#include "sim/frame_parser.h"
#include "sim/reader_state.h"
#include "sim/status.h"

namespace velmora::sim {

struct CommandContext {
    CommandContext(ReaderState& reader_state, const ParsedRequest& parsed, TimePoint at)
        : state(reader_state), request(parsed), now(at) {}

    ReaderState& state;
    const ParsedRequest& request;
    TimePoint now;

    std::vector<Bytes> frames;
    Microseconds delay{0};
    // Empty, or when each frame leaves after the request (a frame train, ShapeReply).
    std::vector<Microseconds> frame_times;
    std::optional<std::uint8_t> baud_change;
    Bytes chatter;  // bytes sent before the frames (AT mode)

    const Bytes& data() const { return request.data; }
    ReaderSettings& settings() { return state.settings; }

    // Appends an answer frame from the reader's (current) address to the request's command.
    void Answer(std::uint8_t status, ByteView payload = {}) {
        frames.push_back(BuildAnswer(state.settings.address, request.command, status, payload));
    }
    void AnswerTagError(std::uint8_t code) {
        const std::uint8_t payload[] = {code};
        Answer(status::kTagError, payload);
    }
};

using CommandHandler = void (*)(CommandContext&);

// A Data length rule: exactly `min` bytes when `max` equals it, else a range.
struct CommandSpec {
    CommandHandler handler = nullptr;
    std::size_t min_data = 0;
    std::size_t max_data = 0;
};

class CommandTable {
  public:
    void Add(std::uint8_t command, CommandHandler handler, std::size_t data_length) {
        entries_[command] = CommandSpec{handler, data_length, data_length};
    }
    void AddVariable(std::uint8_t command, CommandHandler handler, std::size_t min_data,
                     std::size_t max_data = 251) {
        entries_[command] = CommandSpec{handler, min_data, max_data};
    }
    const CommandSpec* Find(std::uint8_t command) const {
        const CommandSpec& entry = entries_[command];
        return entry.handler ? &entry : nullptr;
    }
    std::vector<std::uint8_t> Commands() const {
        std::vector<std::uint8_t> codes;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].handler) codes.push_back(static_cast<std::uint8_t>(i));
        }
        return codes;
    }

  private:
    std::array<CommandSpec, 256> entries_{};
};

// The table of every command the reader knows, built once.
const CommandTable& ReaderCommands();

// Each command family registers its handlers (sim/commands/*.cpp).
void RegisterIdentityCommands(CommandTable& table);
void RegisterCoreParameterCommands(CommandTable& table);
void RegisterWorkModeCommands(CommandTable& table);
void RegisterIoClockCommands(CommandTable& table);
void RegisterGen2InventoryCommands(CommandTable& table);
void RegisterGen2MemoryCommands(CommandTable& table);
void RegisterGen2SecurityCommands(CommandTable& table);
void RegisterGen2ChipCommands(CommandTable& table);
void RegisterTagBufferCommands(CommandTable& table);
void RegisterTagInfoCommands(CommandTable& table);
void RegisterIso6bCommands(CommandTable& table);
void RegisterCalibrationCommands(CommandTable& table);
void RegisterModuleCommands(CommandTable& table);
void RegisterAtModeCommands(CommandTable& table);
void RegisterSharedCodeCommands(CommandTable& table);  // 0x60, 0x61

}  // namespace velmora::sim
