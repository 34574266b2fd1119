// Builds the simulated readers a SimConfig describes: their traits, tags, scenario, address,
// scan time and fault rules. Shared by the command lines and the in-process `sim:` readers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_config.h"
#include "sim/simulated_reader.h"

namespace velmora::sim {

// `config.readers` readers; reader i sees the scenario (if any) from its position i. The tags
// are the config's tag file, else `sample_tags_json`, else the file sim/tags.json of the
// source tree. Nothing, with a message (naming the file and the tag or rule), when a file or
// a rule cannot be taken.
std::vector<std::shared_ptr<SimulatedReader>> BuildReaders(const SimConfig& config,
                                                           const std::string& sample_tags_json,
                                                           std::string* error);

}  // namespace velmora::sim
