// velmora config: show every reader setting, or change some and show them as read back.
//   config                                  show (--json: one object)
//   config --power 20 --region 2 --channels 0-49 --scan-time 10 --set-address 0
//          --beep off --antennas 0x01 --work-mode active --interval 10 --tag-type gen2
//          --auto-output both --baud-rate 115200
// Settings are changed in the order of the options above; then the reader's settings are read
// again and each changed one is printed as the reader reports it (a change the reader did not
// take is a failure).

#include <iostream>
#include <optional>

#include "support/channels.h"
#include "support/checks.h"
#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/reader_settings.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

constexpr int kHighestPower = VELMORA_POWER_MAX_DBM;  // the reader API's range

// The numbers are optionals because 0 can be a real value, as in --power 0 or --interval 0. For
// the text options an empty string means not given.
struct ConfigOptions {
    std::optional<int> power;
    std::optional<int> region;
    std::string channels;
    std::optional<int> scan_time;
    std::string new_address;
    std::string beep;
    std::optional<int> antennas;
    std::string work_mode;
    std::optional<int> interval;
    std::string tag_type;
    std::string auto_output;
    std::optional<int> baud;
};

// The index of `name` in `names`, or a UsageError naming the option and the names.
unsigned char Choice(const std::string& name, const std::vector<std::string>& names,
                     const char* option) {
    // The list grows as names are passed over, so by the time no name has matched it holds them
    // all for the message.
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<unsigned char>(i);
        list += (list.empty() ? "" : ", ") + names[i];
    }
    throw UsageError(std::string(option) + ": '" + name + "' is not one of " + list);
}

// The position of a name is the value sent to the reader: "active" goes out as 1. Reordering any
// of these three lists changes what is sent, and for the last two also how the reader's answer is
// printed.
const std::vector<std::string> kWorkModes = {"answer", "active", "trigger"};
const std::vector<std::string> kTagTypes = {"gen2", "6b"};
const std::vector<std::string> kAutoOutputs = {"both", "keep", "send"};

int Show(ReaderSession& session) {
    const Identity identity = ReadIdentity(session);
    const SystemRecord record = ReadSystemRecord(session);
    if (JsonOutput()) {
        nlohmann::json out = IdentityJson(identity);
        // JSON carries both records in full; the filtering below applies to the text form alone.
        out["system"] = SystemJson(record);
        EmitJson(out);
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

// Sends one setting (a reader-API call, its status); throws a Failure naming it.
void Apply(ReaderSession& session, const char* what, const std::function<int()>& send) {
    Call call;
    const int result = session.Took(call, send());
    // The throw ends RunConfig at the first setting that fails. Settings sent before it are not
    // undone, and the read-back report is not reached.
    if (result != 0) throw Failure(std::string(what) + ": " + call.Message(result), result, {});
}

// A setting the reader API has no call of its own for, as one command exchange; a Status
// that is not 0 is the reader's refusal.
int SendSetting(ReaderSession& session, std::uint8_t command,
                std::initializer_list<std::uint8_t> data) {
    const std::vector<std::uint8_t> bytes(data);
    std::uint8_t status = 0;
    std::size_t length = 0;
    std::uint8_t answer[64];
    const int sent = velmora_command(session.reader(), command, bytes.data(), bytes.size(), &status,
                                     answer, sizeof answer, &length);
    if (sent != VELMORA_SUCCESS) return sent;
    if (status != 0) throw Failure(ReaderStatusMessage(status), status, {});
    return VELMORA_SUCCESS;
}

constexpr std::uint8_t kSetAutoRunResponse = 0x3C;
constexpr std::uint8_t kSelectTagType = 0x3E;

// The changes the options ask for, checked before the reader is opened.
struct Changes {
    std::optional<std::pair<int, int>> channels;
    std::optional<unsigned char> new_address, beep, work_mode, tag_type, auto_output;
};

// --channels LOW-HIGH within the channels of --region.
std::optional<std::pair<int, int>> ParseChannels(const ConfigOptions& options) {
    if (options.channels.empty()) return std::nullopt;
    if (!options.region) throw UsageError("--channels needs --region");
    const int count = static_cast<int>(RegionChannels(*options.region).size());
    const auto dash = options.channels.find('-');
    const auto low = ParseNumber(options.channels.substr(0, dash), 63);
    const auto high =
        dash == std::string::npos ? low : ParseNumber(options.channels.substr(dash + 1), 63);
    if (!low || !high || *low > *high || static_cast<int>(*high) >= count) {
        throw UsageError("--channels: '" + options.channels +
                         "' is not a channel range of region " + std::to_string(*options.region) +
                         ": give LOW-HIGH within 0-" + std::to_string(count - 1));
    }
    return std::pair{static_cast<int>(*low), static_cast<int>(*high)};
}

Changes ParseChanges(const ConfigOptions& options) {
    Changes changes;
    changes.channels = ParseChannels(options);
    if (!options.new_address.empty()) {
        const auto value = ParseNumber(options.new_address, 0xFE);
        if (!value) {
            throw UsageError("--set-address: '" + options.new_address +
                             "' is not a reader address: give 0-254 (0x00-0xFE; 0xFF reaches "
                             "every reader and cannot be one's own)");
        }
        changes.new_address = static_cast<unsigned char>(*value);
    }
    if (!options.beep.empty()) changes.beep = Choice(options.beep, {"off", "on"}, "--beep");
    if (!options.work_mode.empty())
        changes.work_mode = Choice(options.work_mode, kWorkModes, "--work-mode");
    if (!options.tag_type.empty())
        changes.tag_type = Choice(options.tag_type, kTagTypes, "--tag-type");
    if (!options.auto_output.empty()) {
        changes.auto_output = Choice(options.auto_output, kAutoOutputs, "--auto-output");
    }
    return changes;
}

bool AnyChange(const ConfigOptions& options, const Changes& changes) {
    return options.power || options.region || options.scan_time || changes.new_address ||
           changes.beep || options.antennas || changes.work_mode || options.interval ||
           changes.tag_type || changes.auto_output || options.baud;
}

// The region's channel range asked for: --channels, or the whole region.
std::pair<int, int> ChannelRange(const ConfigOptions& options, const Changes& changes) {
    const int count = static_cast<int>(RegionChannels(*options.region).size());
    return changes.channels.value_or(std::pair{0, count - 1});
}

// Sends each change, in the order of the options.
void ApplyChanges(ReaderSession& session, const ConfigOptions& options, const Changes& changes) {
    velmora_reader* reader = session.reader();
    const auto apply = [&](const char* what, const std::function<int()>& send) {
        Apply(session, what, send);
    };
    if (options.power) apply("rf power", [&] { return velmora_set_power(reader, *options.power); });
    if (options.region) {
        const std::pair<int, int> range = ChannelRange(options, changes);
        apply("region", [&] {
            return velmora_set_region(reader, *options.region, range.first, range.second);
        });
    }
    if (options.scan_time) {
        apply("scan time", [&] {
            return velmora_set_scan_time(reader,
                                         static_cast<std::uint32_t>(*options.scan_time) * 100);
        });
    }
    if (changes.new_address) {
        apply("address", [&] { return velmora_set_address(reader, *changes.new_address); });
    }
    if (changes.beep) apply("beep", [&] { return velmora_set_beep(reader, *changes.beep); });
    if (options.antennas) {
        apply("antennas", [&] {
            return velmora_set_antennas(reader, static_cast<std::uint8_t>(*options.antennas));
        });
    }
    if (changes.work_mode) {
        apply("work mode", [&] { return velmora_set_work_mode(reader, *changes.work_mode); });
    }
    if (options.interval) {
        apply("inventory interval", [&] {
            return velmora_set_inventory_interval(
                reader, static_cast<std::uint32_t>(*options.interval) * 100);
        });
    }
    if (changes.tag_type) {
        apply("tag type",
              [&] { return SendSetting(session, kSelectTagType, {*changes.tag_type}); });
    }
    if (changes.auto_output) {
        // The second auto-running byte is kept as the reader has it.
        const SystemRecord before = ReadSystemRecord(session);
        apply("auto output", [&] {
            return SendSetting(session, kSetAutoRunResponse,
                               {*changes.auto_output, before.auto_second});
        });
    }
    if (options.baud) {
        apply("baud rate",
              [&] { return velmora_set_baud(reader, static_cast<std::uint32_t>(*options.baud)); });
    }
}

// Whether the region and channels the reader reports are the ones asked for (region 5 is
// reported in its own way).
bool RegionReadsBack(const Identity& identity, int region, std::pair<int, int> range) {
    if (region != 5) {
        return identity.region() == region && identity.lowest_channel() == range.first &&
               identity.highest_channel() == range.second;
    }
    Region5Reading five;
    return ReadsAsRegion5(identity.region(), identity.lowest_channel(), identity.highest_channel(),
                          five) &&
           five.lowest == range.first && five.highest == range.second;
}

// What the reader reports for each setting changed, as lines and as JSON, with the changes
// it did not take.
struct ReadBack {
    Labelled lines;
    nlohmann::json json;
    std::vector<std::string> refused;

    void Report(const char* label, const char* key, bool asked_matches, const std::string& text,
                const nlohmann::json& value) {
        lines.emplace_back(label, text);
        json[key] = value;
        if (!asked_matches) refused.push_back(std::string(label) + " reads back as " + text);
    }
};

ReadBack ReadChanges(ReaderSession& session, const ConfigOptions& options, const Changes& changes) {
    const Identity identity = ReadIdentity(session);
    const SystemRecord record = ReadSystemRecord(session);
    ReadBack back;
    if (options.power) {
        back.Report("rf power", "rf_power_dbm", identity.rf_power == *options.power,
                    std::to_string(identity.rf_power) + " dBm", identity.rf_power);
    }
    if (options.region) {
        std::string text;
        for (const auto& [label, value] : IdentityLines(identity)) {
            if (label == "region") text = value;
        }
        back.Report("region", "region",
                    RegionReadsBack(identity, *options.region, ChannelRange(options, changes)),
                    text, RegionJson(identity));
    }
    if (options.scan_time) {
        back.Report("scan time", "scan_time_ms", identity.scan_time == *options.scan_time,
                    std::to_string(identity.scan_time * 100) + " ms", identity.scan_time * 100);
    }
    if (changes.new_address) {
        back.Report("address", "reader_address", identity.address == *changes.new_address,
                    HexByte(identity.address), identity.address);
    }
    if (changes.beep) {
        back.Report("beep", "beep", (identity.beep != 0) == (*changes.beep != 0),
                    identity.beep ? "on" : "off", identity.beep != 0);
    }
    if (options.antennas) {
        back.Report("antennas", "antenna_mask", identity.antennas == *options.antennas,
                    HexByte(identity.antennas), identity.antennas);
    }
    if (changes.work_mode) {
        back.Report("work mode", "work_mode", record.work_mode == *changes.work_mode,
                    std::string(WorkModeName(record.work_mode)) + " (" +
                        std::to_string(record.work_mode) + ")",
                    WorkModeName(record.work_mode));
    }
    if (options.interval) {
        back.Report("inventory interval", "inventory_interval_ms",
                    record.inventory_interval == *options.interval,
                    std::to_string(record.inventory_interval * 100) + " ms",
                    record.inventory_interval * 100);
    }
    if (changes.tag_type) {
        back.Report("tag type", "tag_type", record.tag_type == *changes.tag_type,
                    record.tag_type < kTagTypes.size() ? kTagTypes[record.tag_type] : "other",
                    record.tag_type);
    }
    if (changes.auto_output) {
        back.Report("auto output", "auto_output", record.auto_output == *changes.auto_output,
                    record.auto_output < kAutoOutputs.size() ? kAutoOutputs[record.auto_output]
                                                             : HexByte(record.auto_output),
                    record.auto_output);
    }
    if (options.baud) {
        back.Report("baud rate", "baud", BaudOfIndex(identity.baud_index) == *options.baud,
                    std::to_string(BaudOfIndex(identity.baud_index)),
                    BaudOfIndex(identity.baud_index));
    }
    return back;
}

// Prints what was read back; a Failure naming every change the reader did not take.
int PrintReadBack(const ReadBack& back) {
    if (JsonOutput()) {
        EmitJson({{"settings", back.json}});
    } else {
        for (const auto& [label, text] : back.lines)
            std::cout << label << ": " << text << "\n";
    }
    if (!back.refused.empty()) {
        std::string text;
        for (const std::string& item : back.refused)
            text += (text.empty() ? "" : "; ") + item;
        throw Failure("the reader did not take every change: " + text);
    }
    return kExitOk;
}

int RunConfig(Tool& tool, const ConfigOptions& options) {
    const Changes changes = ParseChanges(options);
    auto session = tool.OpenReader();
    if (!AnyChange(options, changes)) return Show(*session);
    ApplyChanges(*session, options, changes);
    return PrintReadBack(ReadChanges(*session, options, changes));
}

}  // namespace

void Register_config(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<ConfigOptions>();
    CLI::App* command = tool.Add(app, "config", "Show the reader's settings, or change them",
                                 [&tool, options] { return RunConfig(tool, *options); });
    command
        ->add_option("--power", options->power,
                     "RF power in dBm (" + std::to_string(VELMORA_POWER_MIN_DBM) + "-" +
                         std::to_string(kHighestPower) + ")")
        ->check(WholeNumber(VELMORA_POWER_MIN_DBM, kHighestPower));
    command->add_option("--region", options->region, "Region 1-5 (see: velmora frequencies)")
        ->check(WholeNumber(kLowestRegion, kHighestRegion));
    command
        ->add_option("--channels", options->channels, "Channel range of the region (default: all)")
        ->type_name("LOW-HIGH");
    command
        ->add_option("--scan-time", options->scan_time,
                     "Inventory scan time, units of 100 ms (3-255)")
        ->check(WholeNumber(3, 255));
    command
        ->add_option("--set-address", options->new_address, "Give the reader a new address (0-254)")
        ->type_name("A");
    command->add_option("--beep", options->beep, "Beep on tag reads: on or off");
    command->add_option("--antennas", options->antennas, "Antennas to use, a bit mask (1-255)")
        ->type_name("MASK")
        ->check(WholeNumber(1, 255));
    command->add_option("--work-mode", options->work_mode,
                        "answer, active (the reader inventories and sends on its own) or trigger");
    command
        ->add_option("--interval", options->interval,
                     "Active mode: pause between inventories, units of 100 ms (0-255)")
        ->check(WholeNumber(0, 255));
    command->add_option("--tag-type", options->tag_type, "Active mode: gen2 or 6b tags");
    command->add_option("--auto-output", options->auto_output,
                        "Active mode: both (send and keep in the tag buffer), keep or send");
    command
        ->add_option("--baud-rate", options->baud,
                     "The reader's serial baud rate (the port follows)")
        ->check(OneOf({9600, 19200, 38400, 57600, 115200}));
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool
