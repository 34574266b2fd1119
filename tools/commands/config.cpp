// velmora config: show every reader setting, or change some.
//   config                                  show (--json: one object)
//   config --power 20 --region 2 --channels 0-49 --scan-time 10 --set-address 0
//          --beep off --work-mode answer
// Settings are changed in the order of the options above; each change prints one line.
#include <velmora.h>

#include <iostream>
#include <optional>

#include "support/hex.h"
#include "support/outcome.h"
#include "support/reader_settings.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

struct ConfigOptions {
    std::optional<int> power;
    std::optional<int> region;
    std::string channels;
    std::optional<int> scan_time;
    std::string new_address;
    std::string beep;
    std::string work_mode;
    bool json = false;
};

int Show(Session& session, bool json) {
    const Identity identity = ReadIdentity(session);
    const SystemRecord record = ReadSystemRecord(session);
    if (json) {
        nlohmann::json out = IdentityJson(identity);
        out["system"] = SystemJson(record);
        std::cout << out.dump() << "\n";
        return kExitOk;
    }
    Labelled lines = IdentityLines(identity);
    // Settings only: leave out what identifies the reader.
    std::erase_if(lines, [](const auto& line) {
        return line.first == "firmware" || line.first == "reader type" || line.first == "protocols";
    });
    for (const auto& line : SystemLines(record)) {
        if (line.first != "rf power") lines.push_back(line);
    }
    PrintLabelled(lines);
    return kExitOk;
}

int RunConfig(Tool& tool, const ConfigOptions& options) {
    std::optional<std::pair<int, int>> channels;
    if (!options.channels.empty()) {
        if (!options.region) throw UsageError("--channels needs --region");
        const auto dash = options.channels.find('-');
        const auto low = ParseNumber(options.channels.substr(0, dash), 63);
        const auto high =
            dash == std::string::npos ? low : ParseNumber(options.channels.substr(dash + 1), 63);
        if (!low || !high || *low > *high) {
            throw UsageError("--channels needs LOW-HIGH channel indexes, e.g. 0-19");
        }
        channels = {static_cast<int>(*low), static_cast<int>(*high)};
    }
    std::optional<unsigned char> new_address;
    if (!options.new_address.empty()) {
        const auto value = ParseNumber(options.new_address, 0xFE);
        if (!value) throw UsageError("--set-address needs a byte value from 0 to 0xFE");
        new_address = static_cast<unsigned char>(*value);
    }
    std::optional<unsigned char> beep;
    if (!options.beep.empty()) {
        if (options.beep != "on" && options.beep != "off") throw UsageError("--beep on|off");
        beep = options.beep == "on" ? 1 : 0;
    }
    std::optional<unsigned char> work_mode;
    if (!options.work_mode.empty()) {
        static const char* const kModes[] = {"answer", "active", "trigger"};
        for (unsigned char i = 0; i < 3; ++i) {
            if (options.work_mode == kModes[i]) work_mode = i;
        }
        if (!work_mode) {
            const auto value = ParseNumber(options.work_mode, 0xFF);
            if (!value) throw UsageError("--work-mode answer|active|trigger (or a byte value)");
            work_mode = static_cast<unsigned char>(*value);
        }
    }

    auto session = tool.Open();
    const bool change =
        options.power || options.region || options.scan_time || new_address || beep || work_mode;
    if (!change) return Show(*session, options.json);
    const int handle = session->handle();
    if (options.power) {
        const Call call;
        call.Check(
            SetRfPower(session->address(), static_cast<unsigned char>(*options.power), handle));
        std::cout << "rf power: " << *options.power << " dBm\n";
    }
    if (options.region) {
        const Call call;
        if (channels) {
            call.Check(SetRegionAndChannel(session->address(), *options.region,
                                           static_cast<unsigned char>(channels->first),
                                           static_cast<unsigned char>(channels->second), handle));
            std::cout << "region: " << *options.region << ", channels " << channels->first << "-"
                      << channels->second << "\n";
        } else {
            call.Check(SetRegionWithDefaultChannel(session->address(), *options.region, handle));
            std::cout << "region: " << *options.region << ", all channels\n";
        }
    }
    if (options.scan_time) {
        const Call call;
        call.Check(SetInventoryScanTime(session->address(),
                                        static_cast<unsigned char>(*options.scan_time), handle));
        std::cout << "scan time: " << *options.scan_time * 100 << " ms\n";
    }
    if (new_address) {
        const Call call;
        call.Check(SetAddress(session->address(), *new_address, handle));
        std::cout << "address: " << HexByte(*new_address) << "\n";
    }
    if (beep) {
        const Call call;
        call.Check(SetBeepNotification(session->address(), *beep, handle));
        std::cout << "beep: " << options.beep << "\n";
    }
    if (work_mode) {
        const Call call;
        call.Check(SetWorkMode(session->address(), *work_mode, handle));
        std::cout << "work mode: " << WorkModeName(*work_mode) << " (" << int(*work_mode) << ")\n";
    }
    return kExitOk;
}

}  // namespace

void Register_config(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<ConfigOptions>();
    CLI::App* command = tool.Add(app, "config", "Show the reader's settings, or change them",
                                 [&tool, options] { return RunConfig(tool, *options); });
    command->add_option("--power", options->power, "RF power in dBm")->check(CLI::Range(0, 255));
    command->add_option("--region", options->region, "Region 1-5 (see: velmora frequencies)")
        ->check(CLI::Range(0, 15));
    command
        ->add_option("--channels", options->channels, "Channel range of the region (default: all)")
        ->type_name("LOW-HIGH");
    command->add_option("--scan-time", options->scan_time, "Inventory scan time, units of 100 ms")
        ->check(CLI::Range(0, 255));
    command->add_option("--set-address", options->new_address, "Give the reader a new address")
        ->type_name("A");
    command->add_option("--beep", options->beep, "Beep on tag reads: on or off");
    command->add_option("--work-mode", options->work_mode, "answer, active or trigger");
    command->add_flag("--json", options->json, "Show the settings as one JSON object");
}

}  // namespace velmora::tool
