#include "reader/sim_options.h"

#include "velmora_bundled_tags.h"  // generated

namespace velmora::reader {
namespace {

bool ServesElsewhere(const std::string& key) {
    return key == "pty" || key == "tcp" || key == "listen" || key == "readers";
}

}  // namespace

std::unique_ptr<sim::EmbeddedReader> BuildSimReader(
    const std::vector<std::pair<std::string, std::string>>& keys, std::uint8_t address,
    std::string* message) {
    for (const auto& entry : keys) {
        if (ServesElsewhere(entry.first)) {
            *message = "sim: query key '" + entry.first +
                       "' says where to serve; a sim: reader runs in-process (serve with "
                       "velmora-sim and open it by serial: or tcp://)";
            return nullptr;
        }
    }
    sim::EmbeddedReader::Keys options = keys;
    if (address != 0xFF) options.emplace_back("address", std::to_string(address));
    std::string error;
    std::unique_ptr<sim::EmbeddedReader> reader =
        sim::EmbeddedReader::Build(options, kBundledTags, &error);
    if (reader == nullptr) *message = "sim: " + error;
    return reader;
}

}  // namespace velmora::reader
