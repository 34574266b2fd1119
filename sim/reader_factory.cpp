/*
 * Turns a configuration into a list of simulated readers. The scenario, the tags and the fault
 * rules are prepared once, and a failure in any of them returns an empty list before a reader is
 * built. Each reader then receives its own copy of the loaded tags, while the options are reused
 * from one to the next.
 */
#include "sim/reader_factory.h"

#include "sim/fault.h"
#include "sim/scenario.h"
#include "sim/tag_file.h"

namespace velmora::sim {
namespace {

// The first matching source wins: with both no_tags and a tag file configured, the field stays
// empty and the file is not opened.
bool LoadTags(const SimConfig& config, const std::string& sample, TagField& field,
              std::string* error) {
    const std::uint8_t antennas = config.reader.antennas;
    if (config.no_tags) return true;
    if (!config.tags.empty()) return LoadTagFile(config.tags, field, error, antennas);
    // A scenario is the field: the sample tags join it only when named.
    if (!config.scenario.empty()) return true;
    if (!sample.empty()) return ParseTagJson(sample, field, error, antennas);
    return LoadTagFile(VELMORA_SIM_TAG_FILE, field, error, antennas);
}

}  // namespace

std::vector<std::shared_ptr<SimulatedReader>> BuildReaders(const SimConfig& config,
                                                           const std::string& sample_tags_json,
                                                           std::string* error) {
    if (!CheckSimConfig(config, error)) return {};
    ReaderOptions options = config.reader;
    if (!config.scenario.empty()) {
        options.scenario = Scenario::Find(config.scenario, error, options.antennas);
        if (!options.scenario) {
            if (error) *error = "scenario " + *error;
            return {};
        }
        // A seed given in the configuration wins over the scenario's; when neither gives one, the
        // options keep theirs.
        if (!config.seed_given && options.scenario->seed())
            options.seed = *options.scenario->seed();
    }
    TagField field;
    if (!LoadTags(config, sample_tags_json, field, error)) {
        if (error) *error = "tag file " + *error;
        return {};
    }
    std::vector<FaultRule> rules;
    for (const std::string& text : config.faults) {
        std::string why;
        const auto rule = ParseFaultRule(text, &why);
        if (!rule) {
            if (error) *error = "--fault " + text + ": " + why;
            return {};
        }
        rules.push_back(*rule);
    }
    std::vector<std::shared_ptr<SimulatedReader>> readers;
    for (std::size_t i = 0; i < config.readers; ++i) {
        // Only the view differs between readers: three of them get 0, 1 and 2 with the same
        // scenario and seed.
        options.scenario_view = i;
        auto reader = std::make_shared<SimulatedReader>(options);
        // Gen2 tags already in the field move back by the number loaded: with 3 loaded, index 0
        // becomes 3. The insertion can invalidate Gen2Tag pointers, so it is done before the
        // reader is handed out.
        reader->WithState([&](ReaderState& state) {
            // The tags of the file stay where they are; the scenario's tags follow them.
            state.field.gen2.insert(state.field.gen2.begin(), field.gen2.begin(), field.gen2.end());
            // This list is replaced, not merged.
            state.field.iso6b = field.iso6b;
            state.settings.address = config.address;
            state.settings.scan_time = config.scan_time;
        });
        for (const FaultRule& rule : rules)
            reader->faults().Add(rule);
        readers.push_back(std::move(reader));
    }
    return readers;
}

}  // namespace velmora::sim
