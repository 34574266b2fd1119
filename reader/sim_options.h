// The simulated reader of a sim: URI: its query keys, parsed in one place, and the reader
// they describe.
//   tags=FILE            the tag file (empty: no tags; default: the bundled tags)
//   fault=RULE           a fault rule as velmora-sim --fault takes it (repeatable)
//   scan_time=N          the reader's scan time, 100 ms units
//   reader_address=N     the simulated reader's own bus address
//   short_system_record=1, serial_guard=HEX4, calibration_ms=N, buffer_capacity=N
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/fault.h"
#include "sim/reader_options.h"
#include "sim/simulated_reader.h"

namespace velmora::reader {

struct SimSetup {
    sim::ReaderOptions options;
    std::optional<std::string> tagsFile;  // nothing: the bundled tags
    std::vector<sim::FaultRule> faults;
    std::optional<std::uint8_t> scanTime;
    std::optional<std::uint8_t> readerAddress;
};

// Takes one query key into `setup`; false with a message naming the key when it is not
// known or its value is wrong.
bool ApplySimKey(const std::string& key, const std::string& value, SimSetup* setup,
                 std::string* message);

// The simulated reader `keys` describe; null with a message when a key or the tag file is
// wrong.
std::shared_ptr<sim::SimulatedReader> BuildSimReader(
    const std::vector<std::pair<std::string, std::string>>& keys, std::string* message);

}  // namespace velmora::reader
