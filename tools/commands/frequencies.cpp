// velmora frequencies [--region N]: the channel frequencies of a region (or of every region),
// from the library's tables; no reader needed.
#include <iostream>

#include "support/channels.h"
#include "support/checks.h"
#include "support/json_output.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

// Prints one region, or all of them when region_asked is 0, using the library's tables and no
// reader. The request is first turned into a list of regions, so a single loop serves both cases.
// A region without channels throws Failure, after the regions before it have already been printed.
int RunFrequencies(int region_asked) {
    std::vector<int> regions;
    if (region_asked != 0) {
        regions.push_back(region_asked);
    } else {
        for (int region = kLowestRegion; region <= kHighestRegion; ++region)
            regions.push_back(region);
    }
    for (const int region : regions) {
        const auto channels = RegionChannels(region);
        if (channels.empty()) {
            throw Failure("region " + std::to_string(region) + " has no channel list");
        }
        if (JsonOutput()) {
            nlohmann::json list = nlohmann::json::array();
            for (std::size_t i = 0; i < channels.size(); ++i)
                list.push_back({{"index", i}, {"mhz", channels[i].mhz}});
            EmitJson({{"region", region}, {"channels", list}});
            continue;
        }
        // The heading and the blank line between blocks appear only when several regions are
        // listed, so a single region gives nothing but channel rows.
        if (regions.size() > 1) {
            if (region != regions.front()) std::cout << "\n";
            std::cout << "region " << region << ": " << channels.size() << " channels\n";
        }
        for (std::size_t i = 0; i < channels.size(); ++i) {
            // Pads one-digit indexes, so that 9 and 10 line up.
            std::cout << (i < 10 ? " " : "") << i << "  " << channels[i].text << "\n";
        }
    }
    return kExitOk;
}

}  // namespace

void Register_frequencies(CLI::App& app, Tool& tool) {
    // 0 stands for "no region given". The range check on --region applies to values the user
    // types, so 0 reaches RunFrequencies() only as this default.
    auto region = std::make_shared<int>(0);
    CLI::App* command = tool.Add(app, "frequencies", "List the channel frequencies of a region",
                                 [region] { return RunFrequencies(*region); });
    command->add_option("--region", *region, "Region 1-5 (default: all)")
        ->check(WholeNumber(kLowestRegion, kHighestRegion));
    AddJsonFlag(*command, "One JSON object per region");
}

}  // namespace velmora::tool
