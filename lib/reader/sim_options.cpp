#include "reader/sim_options.h"

#include "sim/reader_factory.h"
#include "sim/sim_config.h"
#include "velmora_bundled_tags.h"  // generated

namespace velmora::reader {
namespace {

bool ServesElsewhere(const std::string& key) {
    return key == "pty" || key == "tcp" || key == "listen" || key == "readers";
}

}  // namespace

std::shared_ptr<sim::SimulatedReader> BuildSimReader(
    const std::vector<std::pair<std::string, std::string>>& keys, std::uint8_t address,
    std::string* message) {
    sim::SimConfig config;
    std::string error;
    for (const auto& [key, value] : keys) {
        if (ServesElsewhere(key)) {
            *message = "sim: query key '" + key +
                       "' says where to serve; a sim: reader runs in-process (serve with "
                       "velmora-sim and open it by serial: or tcp://)";
            return nullptr;
        }
        if (!sim::SetSimOption(config, key, value, &error)) {
            *message = "sim: " + error;
            return nullptr;
        }
    }
    if (address != 0xFF && !sim::SetSimOption(config, "address", std::to_string(address), &error)) {
        *message = "sim: " + error;
        return nullptr;
    }
    std::vector<std::shared_ptr<sim::SimulatedReader>> readers =
        sim::BuildReaders(config, kBundledTags, &error);
    if (readers.empty()) {
        *message = "sim: " + error;
        return nullptr;
    }
    return readers.front();
}

}  // namespace velmora::reader
