/*
 * Answers LLRP's configuration requests from a ReaderConfig held in memory and turns that
 * configuration into the settings of an inventory round. A GET is checked for its antenna, data
 * selector and port numbers, then answered by appending each requested part to one response
 * message. A SET goes through a pass that only looks for a reason to refuse, and then through a
 * pass that writes; the writing pass indexes arrays without checks of its own, so the order
 * matters. RoundFor reads the stored settings back, optionally overlaid by an antenna
 * configuration the caller passes in. Antenna ids start at 1 while the antennas vector starts at
 * 0, and in requests id 0 stands for every antenna.
 */
#include "llrp/reader_config.h"

#include "codecs/llrp/status.h"
#include "llrp/capabilities.h"

namespace velmora::llrp {
namespace {

using Path = std::vector<std::uint16_t>;

// Works on a copy, so one prefix can serve several error paths. With an empty prefix the chain
// starts at the appended types themselves.
Path Under(const Path& prefix, std::initializer_list<std::uint16_t> path) {
    Path full = prefix;
    full.insert(full.end(), path);
    return full;
}

// An empty field name means the parameter as a whole is unsupported; a named field blames its
// value, by default as out of range. The path lists parameter types from the outermost in, ending
// at the parameter at fault.
Element Rejected(std::string_view why, std::vector<std::uint16_t> path, std::string_view field = {},
                 std::uint16_t field_code = status::AOutOfRange) {
    if (field.empty()) return ParameterStatus(why, std::move(path), status::PUnsupportedParameter);
    return FieldFault(why, std::move(path), field, field_code);
}

// Only the flags listed here are set; the selector's other fields keep whatever a new Element
// holds.
Element DefaultSelector() {
    Element selector(par::TagReportContentSelector);
    for (const char* flag :
         {"EnableROSpecID", "EnableAntennaID", "EnablePeakRSSI", "EnableFirstSeenTimestamp",
          "EnableLastSeenTimestamp", "EnableTagSeenCount", "EnableAccessSpecID"}) {
        selector.Set(flag, 1);
    }
    return selector;
}

// Returns the first fault found, or nothing when the command can be run. The path arrives by
// value, since it is extended here as the checks descend into nested parameters.
std::optional<Element> CheckInventoryCommand(const Element& command,
                                             std::vector<std::uint16_t> path) {
    path.push_back(par::C1G2InventoryCommand);
    if (command.Flag("TagInventoryStateAware")) {
        return Rejected("this reader does not do state-aware inventory", path,
                        "TagInventoryStateAware");
    }
    // RoundFor makes one mask out of each filter, and an InventoryRound carries at most one on
    // these readers, so a second filter is refused here.
    const auto filters = command.All(par::C1G2Filter);
    if (filters.size() > 1) {
        return ParameterStatus("this reader takes one C1G2Filter", path,
                               status::POverflowParameter);
    }
    for (const Element* filter : filters) {
        // A fresh copy for each filter keeps the filter's types out of path, which the checks
        // after the loop extend from C1G2InventoryCommand.
        auto here = path;
        here.push_back(par::C1G2Filter);
        if (filter->Find(par::C1G2TagInventoryStateAwareFilterAction) != nullptr) {
            here.push_back(par::C1G2TagInventoryStateAwareFilterAction);
            return Rejected("this reader does not do state-aware filters", here);
        }
        // The action is optional. Without it a filter passes, as it does with action 0 or 1; from
        // 2 up the filter would need tags to be unselected.
        if (const Element* action = filter->Find(par::C1G2TagInventoryStateUnawareFilterAction)) {
            if (action->Get("Action") > 1) {  // Select_Unselect and Select_DoNothing only
                here.push_back(par::C1G2TagInventoryStateUnawareFilterAction);
                return Rejected(
                    "this reader selects the tags that match a filter; it cannot unselect them",
                    here, "Action", status::AInvalid);
            }
        }
        // The result of Find is dereferenced at once, so each filter must carry its mask, which
        // LLRP makes mandatory. RoundFor depends on the same rule.
        const Element& mask = *filter->Find(par::C1G2TagInventoryMask);
        if (mask.Get("MB") == 0) {
            here.push_back(par::C1G2TagInventoryMask);
            return Rejected("a Select mask is on the EPC, TID or User bank (MB 1-3)", here, "MB");
        }
    }
    // Leaving C1G2RFControl out is accepted; when it is present, ModeIndex has to be 0.
    if (const Element* control = command.Find(par::C1G2RFControl);
        control && control->Get("ModeIndex") != 0) {
        path.push_back(par::C1G2RFControl);
        return Rejected("this reader has one RF mode, index 0", path, "ModeIndex");
    }
    // The singulation parameter itself is fine, as RoundFor takes the session from it. Only the
    // state-aware action nested inside is refused, so both types go on the path.
    if (const Element* singulation = command.Find(par::C1G2SingulationControl);
        singulation && singulation->Find(par::C1G2TagInventoryStateAwareSingulationAction)) {
        path.push_back(par::C1G2SingulationControl);
        path.push_back(par::C1G2TagInventoryStateAwareSingulationAction);
        return Rejected("this reader does not do state-aware singulation", path);
    }
    return std::nullopt;
}

// Expands a requested antenna id into real ones: with 4 antennas, id 0 gives 1, 2, 3, 4 and id 3
// gives just 3. An id above the antenna count gives an empty list, so callers loop over nothing.
std::vector<std::uint16_t> AntennaIds(const ReaderFacts& facts, std::uint64_t id) {
    std::vector<std::uint16_t> ids;
    for (std::uint16_t antenna = 1; antenna <= facts.antennas; ++antenna) {
        if (id == 0 || id == antenna) ids.push_back(antenna);
    }
    return ids;
}

// The antenna must be between 1 and the size of config.antennas, as the index is not checked; with
// 0 the subtraction would wrap to a huge index. AntennaIds supplies ids in that range as long as
// the configuration was built from the same facts.
Element AntennaConfigurationOf(const ReaderConfig& config, std::uint16_t antenna) {
    const AntennaSettings& settings = config.antennas[antenna - 1U];
    Element configuration(par::AntennaConfiguration);
    configuration.Set("AntennaID", antenna);
    configuration.Add(Element(par::RFReceiver).Set("ReceiverSensitivity", 1));
    configuration.Add(Element(par::RFTransmitter)
                          .Set("HopTableID", 1)
                          .Set("ChannelIndex", 0)
                          .Set("TransmitPower", settings.power_index));
    // An antenna with no stored command still reports one, left as a new Element, so the response
    // always has a C1G2InventoryCommand.
    Element command(par::C1G2InventoryCommand);
    if (settings.inventory) command = *settings.inventory;
    configuration.Add(std::move(command));
    return configuration;
}

}  // namespace

// Each antenna starts at the table index for the power the reader is set to at this moment, not at
// a fixed power. What is not assigned here keeps its member initializer: events off, keepalive
// off, state value 0.
ReaderConfig ReaderConfig::FactoryDefault(const ReaderFacts& facts) {
    ReaderConfig config;
    config.antennas.assign(facts.antennas,
                           AntennaSettings{IndexOfPower(facts, facts.power_dbm), std::nullopt});
    config.report_spec = Element(par::ROReportSpec);
    // In LLRP an N of 0 sets no limit on the tag count, so with this trigger the report waits for
    // the end of the ROSpec.
    config.report_spec
        .Set("ROReportTrigger", static_cast<std::uint8_t>(ReportTrigger::NTagsOrEndOfROSpec))
        .Set("N", 0)
        .Add(DefaultSelector());
    return config;
}

InventoryRound ReaderConfig::RoundFor(const ReaderFacts& facts, std::uint16_t antenna,
                                      const Element* override_configuration) const {
    InventoryRound round;
    round.antenna = antenna;
    // The checked at() throws std::out_of_range for an unknown antenna, including 0, which wraps
    // to a huge index.
    const AntennaSettings& settings = antennas.at(antenna - 1U);
    round.power_dbm = PowerOfIndex(facts, settings.power_index);
    const Element* command = settings.inventory ? &*settings.inventory : nullptr;
    // Power and inventory command are overridden separately: an override with only an
    // RFTransmitter changes the power and keeps the antenna's stored command.
    if (override_configuration != nullptr) {
        if (const Element* transmitter = override_configuration->Find(par::RFTransmitter)) {
            round.power_dbm =
                PowerOfIndex(facts, static_cast<std::uint16_t>(transmitter->Get("TransmitPower")));
        }
        // The override's command replaces the stored one whole, with no merging. If it has no
        // C1G2SingulationControl, the session falls back to the round's default 0 even when the
        // stored command names another.
        if (const Element* own = override_configuration->Find(par::C1G2InventoryCommand))
            command = own;
    }
    // With no command from either source the round keeps session 0 and no masks, so it is not
    // narrowed to particular tags.
    if (command == nullptr) return round;
    if (const Element* singulation = command->Find(par::C1G2SingulationControl)) {
        round.session = static_cast<std::uint8_t>(singulation->Get("Session"));
    }
    // For TagMask, Get supplies the length in bits and Bytes the bits themselves, so a 12-bit mask
    // has a bit_count of 12 whatever its length in bytes.
    for (const Element* filter : command->All(par::C1G2Filter)) {
        const Element& mask = *filter->Find(par::C1G2TagInventoryMask);
        round.masks.push_back({static_cast<std::uint8_t>(mask.Get("MB")),
                               static_cast<std::uint32_t>(mask.Get("Pointer")),
                               static_cast<std::uint16_t>(mask.Get("TagMask")),
                               mask.Bytes("TagMask")});
    }
    return round;
}

// Only the trigger is checked; N and the content selector are accepted as they come.
std::optional<Element> CheckReportSpec(const Element& report, const Path& prefix) {
    if (report.Get("ROReportTrigger") >
        static_cast<std::uint8_t>(ReportTrigger::NTagsOrEndOfROSpec)) {
        return Rejected("ROReportTrigger must be 0 to 2", Under(prefix, {par::ROReportSpec}),
                        "ROReportTrigger");
    }
    return std::nullopt;
}

std::optional<Element> CheckAntennaConfiguration(const ReaderFacts& facts,
                                                 const Element& configuration, const Path& prefix) {
    const Path path = Under(prefix, {par::AntennaConfiguration});
    // An AntennaID of 0 passes, because ApplyConfig spreads it over all antennas.
    if (configuration.Get("AntennaID") > facts.antennas) {
        return Rejected("this reader has antennas 1 to " + std::to_string(facts.antennas), path,
                        "AntennaID");
    }
    // Values 0 and 1 both pass, 1 being the index that AntennaConfigurationOf reports.
    if (const Element* receiver = configuration.Find(par::RFReceiver);
        receiver && receiver->Get("ReceiverSensitivity") > 1) {
        return Rejected("the receive sensitivity table has one entry",
                        Under(prefix, {par::AntennaConfiguration, par::RFReceiver}),
                        "ReceiverSensitivity");
    }
    if (const Element* transmitter = configuration.Find(par::RFTransmitter)) {
        // Power indexes start at 1, so 0 is refused as well as anything past the table's end.
        // ApplyConfig and RoundFor rely on this when they store the index and turn it back into
        // dBm.
        const std::uint64_t power = transmitter->Get("TransmitPower");
        if (power < 1 || power > PowerTableSize(facts)) {
            return Rejected("TransmitPower is an index of the power table, 1 to " +
                                std::to_string(PowerTableSize(facts)),
                            Under(prefix, {par::AntennaConfiguration, par::RFTransmitter}),
                            "TransmitPower");
        }
        if (transmitter->Get("HopTableID") > 1) {
            return Rejected("this reader has one hop table, 1",
                            Under(prefix, {par::AntennaConfiguration, par::RFTransmitter}),
                            "HopTableID");
        }
    }
    const auto commands = configuration.All(par::C1G2InventoryCommand);
    if (commands.size() > 1) {
        return ParameterStatus("one C1G2InventoryCommand per antenna", path,
                               status::POverflowParameter);
    }
    for (const Element* command : commands) {
        if (auto rejected = CheckInventoryCommand(*command, path)) return rejected;
    }
    return std::nullopt;
}

// Every refusal returns a message holding just the failing status. On success the status goes in
// first and the requested parameters follow it.
Element GetConfigResponse(const ReaderFacts& facts, const ReaderConfig& config,
                          const Element& request) {
    Element answer = Element::Message(msg::GetReaderConfigResponse);
    const std::uint64_t antenna = request.Get("AntennaID");
    const std::uint64_t requested = request.Get("RequestedData");
    if (antenna > facts.antennas) {
        // The number after the text is the position of the faulty field in the request: 0
        // AntennaID, 1 RequestedData, 2 GPIPortNum, 3 GPOPortNum.
        answer.Add(FieldStatus(status::MFieldError,
                               "this reader has antennas 1 to " + std::to_string(facts.antennas), 0,
                               status::AOutOfRange));
        return answer;
    }
    if (requested > config::EventsAndReports) {
        answer.Add(FieldStatus(status::MFieldError, "RequestedData must be 0 to 11", 1,
                               status::AOutOfRange));
        return answer;
    }
    // Port number 0 is let through: the request then succeeds with no port parameters in the
    // answer. The port fields are looked at only when their own kind of data is requested, not for
    // a request for everything.
    if ((requested == config::GPIPortCurrentState && request.Get("GPIPortNum") != 0) ||
        (requested == config::GPOWriteData && request.Get("GPOPortNum") != 0)) {
        answer.Add(FieldStatus(status::MFieldError, "this reader has no GPI or GPO ports",
                               requested == config::GPIPortCurrentState ? 2 : 3,
                               status::AOutOfRange));
        return answer;
    }
    answer.Add(Status());
    const auto wants = [&](std::uint8_t what) {
        return requested == config::All || requested == what;
    };
    if (wants(config::Identification)) {
        // The serial goes out as four bytes, highest first: 0x01020304 becomes 01 02 03 04.
        const std::uint32_t serial = facts.serial;
        answer.Add(Element(par::Identification)
                       .Set("IDType", 1)
                       .SetBytes("ReaderID", {static_cast<std::uint8_t>(serial >> 24),
                                              static_cast<std::uint8_t>(serial >> 16),
                                              static_cast<std::uint8_t>(serial >> 8),
                                              static_cast<std::uint8_t>(serial)}));
    }
    if (wants(config::AntennaProperties)) {
        // Connected and gain are constants here, not readings taken from the reader.
        for (const std::uint16_t id : AntennaIds(facts, antenna)) {
            answer.Add(Element(par::AntennaProperties)
                           .Set("AntennaConnected", 1)
                           .Set("AntennaID", id)
                           .Set("AntennaGain", 0));
        }
    }
    if (wants(config::AntennaConfiguration)) {
        for (const std::uint16_t id : AntennaIds(facts, antenna))
            answer.Add(AntennaConfigurationOf(config, id));
    }
    if (wants(config::ReaderEventNotificationSpec)) {
        Element events(par::ReaderEventNotificationSpec);
        // Every event type is listed, including those switched off, so the client sees the whole
        // notification table.
        for (std::uint16_t type = 0; type < event::Count; ++type) {
            events.Add(Element(par::EventNotificationState)
                           .Set("EventType", type)
                           .Set("NotificationState", config.events[type]));
        }
        answer.Add(std::move(events));
    }
    if (wants(config::ROReportSpec)) answer.Add(config.report_spec);
    if (wants(config::AccessReportSpec)) {
        answer.Add(Element(par::AccessReportSpec)
                       .Set("AccessReportTrigger", config.access_report_trigger));
    }
    if (wants(config::LLRPConfigurationStateValue)) {
        answer.Add(Element(par::LLRPConfigurationStateValue)
                       .Set("LLRPConfigurationStateValue", config.state_value));
    }
    if (wants(config::KeepaliveSpec)) {
        answer.Add(Element(par::KeepaliveSpec)
                       .Set("KeepaliveTriggerType", config.keepalive_type)
                       .Set("PeriodicTriggerValue", config.keepalive_ms));
    }
    if (wants(config::EventsAndReports)) {
        answer.Add(Element(par::EventsAndReports)
                       .Set("HoldEventsAndReportsUponReconnect", config.hold_events));
    }
    return answer;
}

namespace {

// Why the request is refused, or nothing: every part is checked before any is applied, so that
// a refused request changes nothing.
std::optional<Element> SetConfigRefusal(const ReaderFacts& facts, const Element& request) {
    // Holds one refusal at most. The checks that assign it directly replace an earlier finding,
    // while the antenna configuration and ROReportSpec checks run only if nothing was found
    // before. A request with both a bad EventType and a bad AccessReportTrigger is therefore
    // answered for the trigger.
    std::optional<Element> refused;
    if (const Element* events = request.Find(par::ReaderEventNotificationSpec)) {
        for (const Element* state : events->All(par::EventNotificationState)) {
            // This bound protects the unchecked index into config.events in ApplyConfig.
            if (state->Get("EventType") >= event::Count) {
                refused = Rejected("EventType must be 0 to 8",
                                   {par::ReaderEventNotificationSpec, par::EventNotificationState},
                                   "EventType");
            }
        }
    }
    for (const Element* properties : request.All(par::AntennaProperties)) {
        if (properties->Get("AntennaID") > facts.antennas) {
            refused = Rejected("this reader has antennas 1 to " + std::to_string(facts.antennas),
                               {par::AntennaProperties}, "AntennaID");
        }
    }
    for (const Element* configuration : request.All(par::AntennaConfiguration)) {
        if (!refused) refused = CheckAntennaConfiguration(facts, *configuration);
    }
    if (const Element* report = request.Find(par::ROReportSpec); report && !refused)
        refused = CheckReportSpec(*report);
    if (const Element* access = request.Find(par::AccessReportSpec);
        access && access->Get("AccessReportTrigger") > 1) {
        refused = Rejected("AccessReportTrigger must be 0 or 1", {par::AccessReportSpec},
                           "AccessReportTrigger");
    }
    // A period of 0 is wrong only for the periodic type 1; with type 0 the period is not looked
    // at, though ApplyConfig still stores it.
    if (const Element* keepalive = request.Find(par::KeepaliveSpec)) {
        if (keepalive->Get("KeepaliveTriggerType") > 1) {
            refused = Rejected("KeepaliveTriggerType must be 0 or 1", {par::KeepaliveSpec},
                               "KeepaliveTriggerType");
        } else if (keepalive->Get("KeepaliveTriggerType") == 1 &&
                   keepalive->Get("PeriodicTriggerValue") == 0) {
            refused = Rejected("a periodic keepalive needs a period above 0 ms",
                               {par::KeepaliveSpec}, "PeriodicTriggerValue");
        }
    }
    // Mere presence is enough to refuse, whatever port the parameter names.
    if (!request.All(par::GPOWriteData).empty())
        refused = Rejected("this reader has no GPO ports", {par::GPOWriteData});
    if (!request.All(par::GPIPortCurrentState).empty()) {
        refused = Rejected("this reader has no GPI ports", {par::GPIPortCurrentState});
    }
    return refused;
}

// The checked request into the configuration, which moves on to its next state value.
void ApplyConfig(const ReaderFacts& facts, ReaderConfig& config, const Element& request) {
    // The reset comes first, so settings in the same request land on top of the defaults instead
    // of being wiped by them. The state value is carried across so that it keeps counting: at 7
    // before a reset, it is 8 afterwards, not 1.
    if (request.Flag("ResetToFactoryDefault")) {
        const std::uint32_t state = config.state_value;
        config = ReaderConfig::FactoryDefault(facts);
        config.state_value = state;
    }
    // Only the event types named in the request change; the others keep their state.
    if (const Element* events = request.Find(par::ReaderEventNotificationSpec)) {
        for (const Element* state : events->All(par::EventNotificationState)) {
            config.events[state->Get("EventType")] = state->Flag("NotificationState");
        }
    }
    // Configurations apply in request order, so a later one wins: AntennaID 0 followed by
    // AntennaID 2 sets all antennas and then antenna 2 again. A part left out of a configuration
    // leaves that stored setting alone.
    for (const Element* configuration : request.All(par::AntennaConfiguration)) {
        for (const std::uint16_t id : AntennaIds(facts, configuration->Get("AntennaID"))) {
            AntennaSettings& settings = config.antennas[id - 1U];
            if (const Element* transmitter = configuration->Find(par::RFTransmitter)) {
                settings.power_index =
                    static_cast<std::uint16_t>(transmitter->Get("TransmitPower"));
            }
            if (const Element* command = configuration->Find(par::C1G2InventoryCommand))
                settings.inventory = *command;
        }
    }
    // The stored spec is replaced whole, so fields from the previous one do not survive.
    if (const Element* report = request.Find(par::ROReportSpec)) config.report_spec = *report;
    if (const Element* access = request.Find(par::AccessReportSpec)) {
        config.access_report_trigger =
            static_cast<std::uint8_t>(access->Get("AccessReportTrigger"));
    }
    if (const Element* keepalive = request.Find(par::KeepaliveSpec)) {
        config.keepalive_type = static_cast<std::uint8_t>(keepalive->Get("KeepaliveTriggerType"));
        config.keepalive_ms = static_cast<std::uint32_t>(keepalive->Get("PeriodicTriggerValue"));
    }
    if (const Element* hold = request.Find(par::EventsAndReports)) {
        config.hold_events = hold->Flag("HoldEventsAndReportsUponReconnect");
    }
    // Counts once per accepted request, even one that changes no setting. The unsigned counter
    // wraps to 0 after its highest value.
    ++config.state_value;
}

}  // namespace

// A refused request leaves both the configuration and its state value as they were, and the answer
// carries the refusal as its status.
Element SetConfig(const ReaderFacts& facts, ReaderConfig& config, const Element& request) {
    Element answer = Element::Message(msg::SetReaderConfigResponse);
    if (std::optional<Element> refused = SetConfigRefusal(facts, request)) {
        answer.Add(std::move(*refused));
        return answer;
    }
    ApplyConfig(facts, config, request);
    answer.Add(Status());
    return answer;
}

}  // namespace velmora::llrp
