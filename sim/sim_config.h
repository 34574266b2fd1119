// Everything a user can choose about simulated readers, as one struct, and the one parser
// that fills it from key/value pairs. The command lines (`velmora sim`, `velmora-sim`) and the
// `sim:` URI of the reader API (`sim:?scenario=dock.json&seed=7&realistic=1`) both go through
// SetSimOption, so a key means the same everywhere and is checked once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/reader_options.h"

namespace velmora::sim {

struct SimConfig {
    ReaderOptions reader;  // fixed traits, timing and field model, wire speed

    std::string tags;                 // tag file; empty: the sample tags
    bool no_tags = false;             // start with an empty field
    std::string scenario;             // scenario file (sim/README.md); empty: a static field
    std::vector<std::string> faults;  // fault rules (ParseFaultRule)
    std::uint8_t address = 0x00;
    std::uint8_t scan_time = 10;  // units of 100 ms
    bool seed_given = false;      // `seed` was set (else the scenario's own seed holds)

    // Serving (the command lines; the URI serves in-process and ignores these).
    std::size_t readers = 1;
    std::optional<std::uint16_t> tcp;  // first TCP port; 0: any free port; nothing: ptys
    std::string listen = "127.0.0.1";
};

// Ports `--tcp` takes, for the simulator as for the tool's clients (0: any free port).
inline constexpr unsigned kMinTcpPort = 1024;
inline constexpr unsigned kMaxTcpPort = 65535;
inline constexpr std::size_t kMaxReaders = 64;

enum class SimOptionKind { kFlag, kValue, kRepeated };

// One option: its key (the long option without "--"; in a URI '-' or '_' both do), whether it
// takes a value, the value's name and a one-line help text.
struct SimOptionInfo {
    const char* key;
    SimOptionKind kind;
    const char* value_name;
    const char* help;
};

// Every option, in the order help lists them.
const std::vector<SimOptionInfo>& SimOptions();

// Applies one option (a flag's value is "1", "true", "0" or "false"). False, with a message
// naming the option, the value and what it takes, when either is not understood.
bool SetSimOption(SimConfig& config, std::string_view key, std::string_view value,
                  std::string* error);

// A URI query, "key=value&key=value" (a bare key is a flag set to 1; %XX escapes decoded),
// with or without "sim:?" before it.
bool ParseSimQuery(std::string_view query, SimConfig& config, std::string* error);

// Checks that hold between options (`--readers` with `--tcp` must fit the port range).
bool CheckSimConfig(const SimConfig& config, std::string* error);

}  // namespace velmora::sim
