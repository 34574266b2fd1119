// The simulated reader of a sim: URI. Its query keys are the simulator's own options
// (SetSimOption, the same keys as velmora-sim and `velmora sim`, such as tags, scenario, seed,
// realistic, fault, scan_time), parsed by the simulator's one parser; `address`, which the
// URI parser takes for every scheme, also gives the simulated reader its address. The options
// that say where to serve (pty, tcp, listen, readers) have no meaning in-process and are
// refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/embedded_reader.h"

namespace velmora::reader {

// The simulated reader `keys` describe (with `address` when it is not 0xFF); null with a
// message naming the key or file when one cannot be taken. Without a tags key the field
// holds the bundled tags (sim/tags.json).
std::unique_ptr<sim::EmbeddedReader> BuildSimReader(
    const std::vector<std::pair<std::string, std::string>>& keys, std::uint8_t address,
    std::string* message);

}  // namespace velmora::reader
