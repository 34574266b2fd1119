// velmora frequencies [--region N]: the channel frequencies of a region (or of every region),
// from the library's tables; no reader needed.
#include <velmora.h>

#include <iostream>

#include "support/tool.h"

namespace velmora::tool {
namespace {

struct FrequencyOptions {
    int region = 0;
    bool json = false;
};

std::vector<std::string> Channels(int region) {
    char* texts[64] = {};
    std::vector<std::string> channels;
    if (GetFrequency(region, texts) != 0) return channels;
    for (int i = 0; i < 63 && texts[i] != nullptr; ++i)
        channels.emplace_back(texts[i]);
    return channels;
}

int RunFrequencies(const FrequencyOptions& options) {
    std::vector<int> regions;
    if (options.region != 0) {
        regions.push_back(options.region);
    } else {
        for (int region = 1; region <= 5; ++region)
            regions.push_back(region);
    }
    nlohmann::json all = nlohmann::json::array();
    for (const int region : regions) {
        const auto channels = Channels(region);
        if (channels.empty())
            throw Failure("region " + std::to_string(region) +
                          " has no channel list (regions 1 to 5 have one)");
        if (options.json) {
            all.push_back({{"region", region}, {"channels", channels}});
            continue;
        }
        if (regions.size() > 1) {
            if (region != regions.front()) std::cout << "\n";
            std::cout << "region " << region << ": " << channels.size() << " channels\n";
        }
        for (std::size_t i = 0; i < channels.size(); ++i) {
            std::cout << (i < 10 ? " " : "") << i << "  " << channels[i] << "\n";
        }
    }
    if (options.json) std::cout << (regions.size() == 1 ? all[0] : all).dump() << "\n";
    return kExitOk;
}

}  // namespace

void Register_frequencies(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<FrequencyOptions>();
    CLI::App* command = tool.Add(app, "frequencies", "List the channel frequencies of a region",
                                 [options] { return RunFrequencies(*options); });
    command->add_option("--region", options->region, "Region 1-5 (default: all)")
        ->check(CLI::Range(1, 15));
    command->add_flag("--json", options->json, "JSON output");
}

}  // namespace velmora::tool
