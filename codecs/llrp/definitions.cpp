// The LLRP 1.0.1 tables: every message and parameter with its fields in wire order and its
// sub-parameters in order. Custom parameters (type 1023) may stand anywhere and are skipped
// by the decoder, so they are not listed here.
#include "codecs/llrp/definitions.h"

#include <algorithm>
#include <unordered_map>

#include "codecs/llrp/protocol.h"

namespace velmora::llrp {
namespace {

using K = FieldKind;
using Types = std::vector<std::uint16_t>;

// Only Reserved fields need an explicit bit width; the codec derives the size of the other kinds
// from the kind itself, so it stays 0 here.
FieldDef F(std::string_view name, K kind) {
    return {name, kind, 0};
}
// Fills bit fields up to whole bytes: a U1 is followed by R(7), a U2 by R(6). The codec needs
// this, as BitWriter starts multi-byte values on a new byte. A reserved field takes a slot in the
// element's values like any other.
FieldDef R(std::uint8_t bits) {
    return {"Reserved", K::Reserved, bits};
}
// Exactly one parameter in total, of any of the listed types: One({EPCData, EPC96}) takes either,
// not one of each.
ChildRule One(Types types) {
    return {std::move(types), 1, 1};
}
// None or one; a second one directly behind the first is reported as a duplicate.
ChildRule Opt(Types types) {
    return {std::move(types), 0, 1};
}
// Any number, none included, but in one run: once the decoder has moved to a later rule it does
// not come back. Several listed types may be mixed freely within the run.
ChildRule Many(Types types) {
    return {std::move(types), 0, kMany};
}
// Like Many, but an empty run is a missing parameter, reported under the first type in the list.
ChildRule Many1(Types types) {
    return {std::move(types), 1, kMany};
}

// Shared by AccessCommand and ClientRequestResponse. The order matters only for the first entry,
// C1G2Read, which a fault names when an AccessCommand has no operation. Tables copies the list
// when it is built, so the first lookup has to come after this file's globals are initialised.
const Types kOpSpecs = {par::C1G2Read,           par::C1G2Write,      par::C1G2Kill,
                        par::C1G2Lock,           par::C1G2BlockErase, par::C1G2BlockWrite,
                        par::ClientRequestOpSpec};
// ClientRequestOpSpecResult is a TV parameter among TLV ones; one rule can hold both, since the
// codec picks the header form from each parameter's own definition.
const Types kOpSpecResults = {par::C1G2ReadOpSpecResult,       par::C1G2WriteOpSpecResult,
                              par::C1G2KillOpSpecResult,       par::C1G2LockOpSpecResult,
                              par::C1G2BlockEraseOpSpecResult, par::C1G2BlockWriteOpSpecResult,
                              par::ClientRequestOpSpecResult};

// Messages and parameters are numbered independently, so the same number may stand in both maps.
// Nothing changes the maps after construction, which lets the lookups hand out pointers into them.
struct Tables {
    std::unordered_map<std::uint16_t, ElementDef> messages;
    std::unordered_map<std::uint16_t, ElementDef> parameters;

    // Registers a message. An entry for a type already present would replace the earlier one, so
    // each number may be used once.
    void M(std::uint16_t type, std::string_view name, std::vector<FieldDef> fields,
           std::vector<ChildRule> children = {}) {
        messages[type] = {type, name, true, std::move(fields), std::move(children)};
    }
    // Registers a parameter; the same rule of one entry per number holds. The form is not given
    // here: the codec asks the definition's tv().
    void P(std::uint16_t type, std::string_view name, std::vector<FieldDef> fields,
           std::vector<ChildRule> children = {}) {
        parameters[type] = {type, name, false, std::move(fields), std::move(children)};
    }

    // The two calls could be swapped: child rules hold type numbers, which are looked up only
    // while decoding, so a rule may name a parameter registered later.
    Tables() {
        Messages();
        Parameters();
    }

    void Messages() {
        // Stands first in every response that carries it, and the decoder insists on that: with
        // another known parameter ahead of it, LLRPStatus is reported missing.
        const ChildRule status = One({par::LLRPStatus});
        // One byte of body, so the whole message is 11 bytes with its header.
        M(msg::GetReaderCapabilities, "GET_READER_CAPABILITIES", {F("RequestedData", K::U8)});
        // The capability groups are optional because the request's RequestedData chooses which of
        // them come back.
        M(msg::GetReaderCapabilitiesResponse, "GET_READER_CAPABILITIES_RESPONSE", {},
          {status, Opt({par::GeneralDeviceCapabilities}), Opt({par::LLRPCapabilities}),
           Opt({par::RegulatoryCapabilities}), Opt({par::C1G2LLRPCapabilities})});
        // All four fields are sent whatever is requested: 2 + 1 + 2 + 2 = 7 bytes of body, 17 in
        // all.
        M(msg::GetReaderConfig, "GET_READER_CONFIG",
          {F("AntennaID", K::U16), F("RequestedData", K::U8), F("GPIPortNum", K::U16),
           F("GPOPortNum", K::U16)});
        M(msg::GetReaderConfigResponse, "GET_READER_CONFIG_RESPONSE", {},
          {status, Opt({par::Identification}), Many({par::AntennaProperties}),
           Many({par::AntennaConfiguration}), Opt({par::ReaderEventNotificationSpec}),
           Opt({par::ROReportSpec}), Opt({par::AccessReportSpec}),
           Opt({par::LLRPConfigurationStateValue}), Opt({par::KeepaliveSpec}),
           Many({par::GPIPortCurrentState}), Many({par::GPOWriteData}),
           Opt({par::EventsAndReports})});
        // The order differs from GET_READER_CONFIG_RESPONSE: the event notification spec comes
        // before the antenna entries, and GPO data before GPI state. Children taken from such a
        // response must be rearranged before they are sent back.
        M(msg::SetReaderConfig, "SET_READER_CONFIG", {F("ResetToFactoryDefault", K::U1), R(7)},
          {Opt({par::ReaderEventNotificationSpec}), Many({par::AntennaProperties}),
           Many({par::AntennaConfiguration}), Opt({par::ROReportSpec}),
           Opt({par::AccessReportSpec}), Opt({par::KeepaliveSpec}), Many({par::GPOWriteData}),
           Many({par::GPIPortCurrentState}), Opt({par::EventsAndReports})});
        M(msg::SetReaderConfigResponse, "SET_READER_CONFIG_RESPONSE", {}, {status});
        M(msg::CloseConnection, "CLOSE_CONNECTION", {});
        M(msg::CloseConnectionResponse, "CLOSE_CONNECTION_RESPONSE", {}, {status});

        M(msg::AddROSpec, "ADD_ROSPEC", {}, {One({par::ROSpec})});
        // These requests share one body, a 32-bit ROSpecID, which makes each of them 14 bytes
        // long.
        const std::pair<std::uint16_t, std::string_view> rospec_ops[] = {
            {msg::DeleteROSpec, "DELETE_ROSPEC"},   {msg::StartROSpec, "START_ROSPEC"},
            {msg::StopROSpec, "STOP_ROSPEC"},       {msg::EnableROSpec, "ENABLE_ROSPEC"},
            {msg::DisableROSpec, "DISABLE_ROSPEC"},
        };
        for (const auto& [type, name] : rospec_ops)
            M(type, name, {F("ROSpecID", K::U32)});
        M(msg::GetROSpecs, "GET_ROSPECS", {});
        // Answers that consist of the status alone. The AccessSpec answers and ERROR_MESSAGE are
        // listed here as well, as their layout is the same.
        const std::pair<std::uint16_t, std::string_view> rospec_answers[] = {
            {msg::AddROSpecResponse, "ADD_ROSPEC_RESPONSE"},
            {msg::DeleteROSpecResponse, "DELETE_ROSPEC_RESPONSE"},
            {msg::StartROSpecResponse, "START_ROSPEC_RESPONSE"},
            {msg::StopROSpecResponse, "STOP_ROSPEC_RESPONSE"},
            {msg::EnableROSpecResponse, "ENABLE_ROSPEC_RESPONSE"},
            {msg::DisableROSpecResponse, "DISABLE_ROSPEC_RESPONSE"},
            {msg::AddAccessSpecResponse, "ADD_ACCESSSPEC_RESPONSE"},
            {msg::DeleteAccessSpecResponse, "DELETE_ACCESSSPEC_RESPONSE"},
            {msg::EnableAccessSpecResponse, "ENABLE_ACCESSSPEC_RESPONSE"},
            {msg::DisableAccessSpecResponse, "DISABLE_ACCESSSPEC_RESPONSE"},
            {msg::ErrorMessage, "ERROR_MESSAGE"},
        };
        for (const auto& [type, name] : rospec_answers)
            M(type, name, {}, {status});
        // A reader without ROSpecs answers with the status only, which the Many rule accepts.
        M(msg::GetROSpecsResponse, "GET_ROSPECS_RESPONSE", {}, {status, Many({par::ROSpec})});

        M(msg::AddAccessSpec, "ADD_ACCESSSPEC", {}, {One({par::AccessSpec})});
        const std::pair<std::uint16_t, std::string_view> access_ops[] = {
            {msg::DeleteAccessSpec, "DELETE_ACCESSSPEC"},
            {msg::EnableAccessSpec, "ENABLE_ACCESSSPEC"},
            {msg::DisableAccessSpec, "DISABLE_ACCESSSPEC"},
        };
        for (const auto& [type, name] : access_ops)
            M(type, name, {F("AccessSpecID", K::U32)});
        M(msg::GetAccessSpecs, "GET_ACCESSSPECS", {});
        M(msg::GetAccessSpecsResponse, "GET_ACCESSSPECS_RESPONSE", {},
          {status, Many({par::AccessSpec})});

        M(msg::GetReport, "GET_REPORT", {});
        // Both lists may be empty, so a bare 10-byte header is a valid report. Tag data has to
        // precede survey data.
        M(msg::ROAccessReport, "RO_ACCESS_REPORT", {},
          {Many({par::TagReportData}), Many({par::RFSurveyReportData})});
        M(msg::Keepalive, "KEEPALIVE", {});
        M(msg::KeepaliveAck, "KEEPALIVE_ACK", {});
        M(msg::ReaderEventNotification, "READER_EVENT_NOTIFICATION", {},
          {One({par::ReaderEventNotificationData})});
        M(msg::EnableEventsAndReports, "ENABLE_EVENTS_AND_REPORTS", {});
    }

    void Parameters() {
        // TV parameters.
        P(par::AntennaID, "AntennaID", {F("AntennaID", K::U16)});
        // Each timestamp exists once for UTC and once for uptime, with the same 8-byte body; only
        // the type byte tells which clock is meant. With that byte a timestamp takes 9 bytes.
        P(par::FirstSeenTimestampUTC, "FirstSeenTimestampUTC", {F("Microseconds", K::U64)});
        P(par::FirstSeenTimestampUptime, "FirstSeenTimestampUptime", {F("Microseconds", K::U64)});
        P(par::LastSeenTimestampUTC, "LastSeenTimestampUTC", {F("Microseconds", K::U64)});
        P(par::LastSeenTimestampUptime, "LastSeenTimestampUptime", {F("Microseconds", K::U64)});
        // The decoder keeps the raw byte: -60 arrives as 196, and whoever uses the number has to
        // apply the sign.
        P(par::PeakRSSI, "PeakRSSI", {F("PeakRSSI", K::S8)});
        P(par::ChannelIndex, "ChannelIndex", {F("ChannelIndex", K::U16)});
        P(par::TagSeenCount, "TagSeenCount", {F("TagCount", K::U16)});
        P(par::ROSpecID, "ROSpecID", {F("ROSpecID", K::U32)});
        P(par::InventoryParameterSpecID, "InventoryParameterSpecID",
          {F("InventoryParameterSpecID", K::U16)});
        P(par::C1G2CRC, "C1G2_CRC", {F("CRC", K::U16)});
        P(par::C1G2PC, "C1G2_PC", {F("PC_Bits", K::U16)});
        // The compact form for EPCs of exactly 96 bits: 1 + 12 = 13 bytes, where EPCData needs 4 +
        // 2 + 12 = 18.
        P(par::EPC96, "EPC_96", {F("EPC", K::U96)});
        P(par::SpecIndex, "SpecIndex", {F("SpecIndex", K::U16)});
        P(par::ClientRequestOpSpecResult, "ClientRequestOpSpecResult", {F("OpSpecID", K::U16)});
        P(par::AccessSpecID, "AccessSpecID", {F("AccessSpecID", K::U32)});
        P(par::OpSpecID, "OpSpecID", {F("OpSpecID", K::U16)});
        P(par::C1G2SingulationDetails, "C1G2SingulationDetails",
          {F("NumCollisionSlots", K::U16), F("NumEmptySlots", K::U16)});

        // This type and Uptime are TLV: their numbers do not fit the 7 type bits of a TV byte.
        // Each takes 4 + 8 = 12 bytes.
        P(par::UTCTimestamp, "UTCTimestamp", {F("Microseconds", K::U64)});
        P(par::Uptime, "Uptime", {F("Microseconds", K::U64)});

        // Capabilities.
        P(par::GeneralDeviceCapabilities, "GeneralDeviceCapabilities",
          {F("MaxNumberOfAntennaSupported", K::U16), F("CanSetAntennaProperties", K::U1),
           F("HasUTCClockCapability", K::U1), R(14), F("DeviceManufacturerName", K::U32),
           F("ModelName", K::U32), F("ReaderFirmwareVersion", K::Utf8v)},
          {Many1({par::ReceiveSensitivityTableEntry}),
           Many({par::PerAntennaReceiveSensitivityRange}), One({par::GPIOCapabilities}),
           Many1({par::PerAntennaAirProtocol})});
        P(par::ReceiveSensitivityTableEntry, "ReceiveSensitivityTableEntry",
          {F("Index", K::U16), F("ReceiveSensitivityValue", K::S16)});
        P(par::PerAntennaReceiveSensitivityRange, "PerAntennaReceiveSensitivityRange",
          {F("AntennaID", K::U16), F("ReceiveSensitivityIndexMin", K::U16),
           F("ReceiveSensitivityIndexMax", K::U16)});
        // ProtocolID is a counted list with one byte per protocol: a single protocol makes the
        // parameter 4 + 2 + 2 + 1 = 9 bytes.
        P(par::PerAntennaAirProtocol, "PerAntennaAirProtocol",
          {F("AntennaID", K::U16), F("ProtocolID", K::U8v)});
        P(par::GPIOCapabilities, "GPIOCapabilities", {F("NumGPIs", K::U16), F("NumGPOs", K::U16)});
        // Five flags and three reserved bits share the first byte. With 1 + 2 + 5 * 4 bytes behind
        // it the body is 24 bytes and the parameter 28.
        P(par::LLRPCapabilities, "LLRPCapabilities",
          {F("CanDoRFSurvey", K::U1), F("CanReportBufferFillWarning", K::U1),
           F("SupportsClientRequestOpSpec", K::U1),
           F("CanDoTagInventoryStateAwareSingulation", K::U1),
           F("SupportsEventAndReportHolding", K::U1), R(3),
           F("MaxNumPriorityLevelsSupported", K::U8), F("ClientRequestOpSpecTimeout", K::U16),
           F("MaxNumROSpecs", K::U32), F("MaxNumSpecsPerROSpec", K::U32),
           F("MaxNumInventoryParameterSpecsPerAISpec", K::U32), F("MaxNumAccessSpecs", K::U32),
           F("MaxNumOpSpecsPerAccessSpec", K::U32)});
        P(par::RegulatoryCapabilities, "RegulatoryCapabilities",
          {F("CountryCode", K::U16), F("CommunicationsStandard", K::U16)},
          {Opt({par::UHFBandCapabilities})});
        P(par::UHFBandCapabilities, "UHFBandCapabilities", {},
          {Many1({par::TransmitPowerLevelTableEntry}), One({par::FrequencyInformation}),
           Many1({par::C1G2UHFRFModeTable})});
        P(par::TransmitPowerLevelTableEntry, "TransmitPowerLevelTableEntry",
          {F("Index", K::U16), F("TransmitPowerValue", K::S16)});
        // Hopping says which of the two tables applies, but the rules cannot tie a child to a
        // field value: the decoder accepts both tables or neither, and the user of the element
        // must check.
        P(par::FrequencyInformation, "FrequencyInformation", {F("Hopping", K::U1), R(7)},
          {Many({par::FrequencyHopTable}), Opt({par::FixedFrequencyTable})});
        // The reserved byte is a full one here, not the rest of a bit field. A table of 50
        // frequencies takes 4 + 1 + 1 + 2 + 50 * 4 = 208 bytes.
        P(par::FrequencyHopTable, "FrequencyHopTable",
          {F("HopTableID", K::U8), R(8), F("Frequency", K::U32v)});
        P(par::FixedFrequencyTable, "FixedFrequencyTable", {F("Frequency", K::U32v)});
        P(par::C1G2LLRPCapabilities, "C1G2LLRPCapabilities",
          {F("CanSupportBlockErase", K::U1), F("CanSupportBlockWrite", K::U1), R(6),
           F("MaxNumSelectFiltersPerQuery", K::U16)});
        P(par::C1G2UHFRFModeTable, "C1G2UHFRFModeTable", {},
          {Many1({par::C1G2UHFRFModeTableEntry})});
        // Two flags and R(6) form one byte between the identifier and the three U8 fields, so the
        // body is 4 + 1 + 3 + 5 * 4 = 28 bytes and the entry 32.
        P(par::C1G2UHFRFModeTableEntry, "C1G2UHFRFModeTableEntry",
          {F("ModeIdentifier", K::U32), F("DRValue", K::U1), F("EPCHAGTCConformance", K::U1), R(6),
           F("MValue", K::U8), F("ForwardLinkModulation", K::U8), F("SpectralMaskIndicator", K::U8),
           F("BDRValue", K::U32), F("PIEValue", K::U32), F("MinTariValue", K::U32),
           F("MaxTariValue", K::U32), F("StepTariValue", K::U32)});

        // Reader operations.
        P(par::ROSpec, "ROSpec",
          {F("ROSpecID", K::U32), F("Priority", K::U8), F("CurrentState", K::U8)},
          {One({par::ROBoundarySpec}), Many1({par::AISpec, par::RFSurveySpec}),
           Opt({par::ROReportSpec})});
        // Both triggers are required, start before stop. At its smallest the parameter is 4 + 5 +
        // 9 = 18 bytes.
        P(par::ROBoundarySpec, "ROBoundarySpec", {},
          {One({par::ROSpecStartTrigger}), One({par::ROSpecStopTrigger})});
        // The trigger type decides which value parameter is needed. That link is outside the
        // tables, so a periodic trigger without its PeriodicTriggerValue still decodes.
        P(par::ROSpecStartTrigger, "ROSpecStartTrigger", {F("ROSpecStartTriggerType", K::U8)},
          {Opt({par::PeriodicTriggerValue}), Opt({par::GPITriggerValue})});
        P(par::PeriodicTriggerValue, "PeriodicTriggerValue",
          {F("Offset", K::U32), F("Period", K::U32)}, {Opt({par::UTCTimestamp})});
        P(par::GPITriggerValue, "GPITriggerValue",
          {F("GPIPortNum", K::U16), F("GPIEvent", K::U1), R(7), F("Timeout", K::U32)});
        // DurationTriggerValue is on the wire for every trigger type, also for those that do not
        // use it; leaving it out would shift what follows.
        P(par::ROSpecStopTrigger, "ROSpecStopTrigger",
          {F("ROSpecStopTriggerType", K::U8), F("DurationTriggerValue", K::U32)},
          {Opt({par::GPITriggerValue})});
        // The antenna list is counted in items, not bytes: antennas 1 and 2 are written as 00 02
        // 00 01 00 02.
        P(par::AISpec, "AISpec", {F("AntennaIDs", K::U16v)},
          {One({par::AISpecStopTrigger}), Many1({par::InventoryParameterSpec})});
        P(par::AISpecStopTrigger, "AISpecStopTrigger",
          {F("AISpecStopTriggerType", K::U8), F("DurationTrigger", K::U32)},
          {Opt({par::GPITriggerValue}), Opt({par::TagObservationTrigger})});
        P(par::TagObservationTrigger, "TagObservationTrigger",
          {F("TriggerType", K::U8), R(8), F("NumberOfTags", K::U16), F("NumberOfAttempts", K::U16),
           F("T", K::U16), F("Timeout", K::U32)});
        // Without any AntennaConfiguration the spec is still valid and 4 + 2 + 1 = 7 bytes long.
        P(par::InventoryParameterSpec, "InventoryParameterSpec",
          {F("InventoryParameterSpecID", K::U16), F("ProtocolID", K::U8)},
          {Many({par::AntennaConfiguration})});
        P(par::RFSurveySpec, "RFSurveySpec",
          {F("AntennaID", K::U16), F("StartFrequency", K::U32), F("EndFrequency", K::U32)},
          {One({par::RFSurveySpecStopTrigger})});
        P(par::RFSurveySpecStopTrigger, "RFSurveySpecStopTrigger",
          {F("StopTriggerType", K::U8), F("DurationPeriod", K::U32), F("N", K::U32)});

        // Access operations.
        P(par::AccessSpec, "AccessSpec",
          {F("AccessSpecID", K::U32), F("AntennaID", K::U16), F("ProtocolID", K::U8),
           F("CurrentState", K::U1), R(7), F("ROSpecID", K::U32)},
          {One({par::AccessSpecStopTrigger}), One({par::AccessCommand}),
           Opt({par::AccessReportSpec})});
        // The first field has the same name as the parameter. They cannot clash, as FieldIndex
        // searches the fields of one definition only.
        P(par::AccessSpecStopTrigger, "AccessSpecStopTrigger",
          {F("AccessSpecStopTrigger", K::U8), F("OperationCountValue", K::U16)});
        // One rule covers all operations, so Read, Write, Read is accepted in that order; a rule
        // per operation type would force them into groups.
        P(par::AccessCommand, "AccessCommand", {}, {One({par::C1G2TagSpec}), Many1(kOpSpecs)});
        P(par::ClientRequestOpSpec, "ClientRequestOpSpec", {F("OpSpecID", K::U16)});
        // The EPC may come in either form, but exactly once and before the operations. An empty
        // operation list is allowed, unlike in AccessCommand.
        P(par::ClientRequestResponse, "ClientRequestResponse", {F("AccessSpecID", K::U32)},
          {One({par::EPCData, par::EPC96}), Many(kOpSpecs)});

        // Configuration.
        P(par::LLRPConfigurationStateValue, "LLRPConfigurationStateValue",
          {F("LLRPConfigurationStateValue", K::U32)});
        P(par::Identification, "Identification", {F("IDType", K::U8), F("ReaderID", K::U8v)});
        // GPOData is the top bit of its byte: setting a port high writes 0x80, not 0x01.
        P(par::GPOWriteData, "GPOWriteData",
          {F("GPOPortNumber", K::U16), F("GPOData", K::U1), R(7)});
        // PeriodicTriggerValue is a plain 32-bit field here, not the parameter of that name used
        // by ROSpecStartTrigger.
        P(par::KeepaliveSpec, "KeepaliveSpec",
          {F("KeepaliveTriggerType", K::U8), F("PeriodicTriggerValue", K::U32)});
        P(par::AntennaProperties, "AntennaProperties",
          {F("AntennaConnected", K::U1), R(7), F("AntennaID", K::U16), F("AntennaGain", K::S16)});
        // Everything behind the antenna id is optional, so a configuration may change the
        // transmitter alone, for example.
        P(par::AntennaConfiguration, "AntennaConfiguration", {F("AntennaID", K::U16)},
          {Opt({par::RFReceiver}), Opt({par::RFTransmitter}), Many({par::C1G2InventoryCommand})});
        P(par::RFReceiver, "RFReceiver", {F("ReceiverSensitivity", K::U16)});
        // TransmitPower is an index into the reader's TransmitPowerLevelTableEntry list, not a
        // power; ReceiverSensitivity above refers to its own table in the same way.
        P(par::RFTransmitter, "RFTransmitter",
          {F("HopTableID", K::U16), F("ChannelIndex", K::U16), F("TransmitPower", K::U16)});
        P(par::GPIPortCurrentState, "GPIPortCurrentState",
          {F("GPIPortNum", K::U16), F("Config", K::U1), R(7), F("State", K::U8)});
        P(par::EventsAndReports, "EventsAndReports",
          {F("HoldEventsAndReportsUponReconnect", K::U1), R(7)});

        // Reports.
        P(par::ROReportSpec, "ROReportSpec", {F("ROReportTrigger", K::U8), F("N", K::U16)},
          {One({par::TagReportContentSelector})});
        // The order of the flags is their bit position: ten flags and R(6) fill two bytes from the
        // top. Asking for AntennaID and PeakRSSI alone gives 0x14 0x00. A flag inserted in the
        // middle would move those behind it.
        P(par::TagReportContentSelector, "TagReportContentSelector",
          {F("EnableROSpecID", K::U1), F("EnableSpecIndex", K::U1),
           F("EnableInventoryParameterSpecID", K::U1), F("EnableAntennaID", K::U1),
           F("EnableChannelIndex", K::U1), F("EnablePeakRSSI", K::U1),
           F("EnableFirstSeenTimestamp", K::U1), F("EnableLastSeenTimestamp", K::U1),
           F("EnableTagSeenCount", K::U1), F("EnableAccessSpecID", K::U1), R(6)},
          {Many({par::C1G2EPCMemorySelector})});
        P(par::AccessReportSpec, "AccessReportSpec", {F("AccessReportTrigger", K::U8)});
        // After the EPC everything is optional but bound to this order. C1G2PC and C1G2CRC share
        // one rule, so they may come in either order. The smallest report, with an EPC_96, is 4 +
        // 13 = 17 bytes.
        P(par::TagReportData, "TagReportData", {},
          {One({par::EPCData, par::EPC96}), Opt({par::ROSpecID}), Opt({par::SpecIndex}),
           Opt({par::InventoryParameterSpecID}), Opt({par::AntennaID}), Opt({par::PeakRSSI}),
           Opt({par::ChannelIndex}), Opt({par::FirstSeenTimestampUTC}),
           Opt({par::FirstSeenTimestampUptime}), Opt({par::LastSeenTimestampUTC}),
           Opt({par::LastSeenTimestampUptime}), Opt({par::TagSeenCount}),
           Many({par::C1G2PC, par::C1G2CRC}), Opt({par::AccessSpecID}), Many(kOpSpecResults)});
        // The count is in bits: a 128-bit EPC is written as 00 80 and 16 bytes, 22 bytes with the
        // TLV header.
        P(par::EPCData, "EPCData", {F("EPC", K::U1v)});
        P(par::RFSurveyReportData, "RFSurveyReportData", {},
          {Opt({par::ROSpecID}), Opt({par::SpecIndex}), Many1({par::FrequencyRSSILevelEntry})});
        // Both RSSI fields are signed bytes that decode as raw numbers, like PeakRSSI. Exactly one
        // of the two clock types must close the entry.
        P(par::FrequencyRSSILevelEntry, "FrequencyRSSILevelEntry",
          {F("Frequency", K::U32), F("Bandwidth", K::U32), F("AverageRSSI", K::S8),
           F("PeakRSSI", K::S8)},
          {One({par::UTCTimestamp, par::Uptime})});
        P(par::ReaderEventNotificationSpec, "ReaderEventNotificationSpec", {},
          {Many1({par::EventNotificationState})});
        P(par::EventNotificationState, "EventNotificationState",
          {F("EventType", K::U16), F("NotificationState", K::U1), R(7)});
        // The time comes first, then the events in this fixed order. With a UTC time and a
        // ConnectionAttemptEvent the parameter is 4 + 12 + 6 = 22 bytes and the whole notification
        // 32.
        P(par::ReaderEventNotificationData, "ReaderEventNotificationData", {},
          {One({par::UTCTimestamp, par::Uptime}), Opt({par::HoppingEvent}), Opt({par::GPIEvent}),
           Opt({par::ROSpecEvent}), Opt({par::ReportBufferLevelWarningEvent}),
           Opt({par::ReportBufferOverflowErrorEvent}), Opt({par::ReaderExceptionEvent}),
           Opt({par::RFSurveyEvent}), Opt({par::AISpecEvent}), Opt({par::AntennaEvent}),
           Opt({par::ConnectionAttemptEvent}), Opt({par::ConnectionCloseEvent})});
        // HopTableID has 16 bits here and in RFTransmitter but 8 in FrequencyHopTable; the widths
        // are part of the wire format and must not be aligned with each other.
        P(par::HoppingEvent, "HoppingEvent",
          {F("HopTableID", K::U16), F("NextChannelIndex", K::U16)});
        P(par::GPIEvent, "GPIEvent", {F("GPIPortNumber", K::U16), F("GPIEvent", K::U1), R(7)});
        P(par::ROSpecEvent, "ROSpecEvent",
          {F("EventType", K::U8), F("ROSpecID", K::U32), F("PreemptingROSpecID", K::U32)});
        P(par::ReportBufferLevelWarningEvent, "ReportBufferLevelWarningEvent",
          {F("ReportBufferPercentageFull", K::U8)});
        // The event is its mere presence: no fields, just the four header bytes.
        P(par::ReportBufferOverflowErrorEvent, "ReportBufferOverflowErrorEvent", {});
        // The optional ids tell where the exception arose. They are the same TV parameters that
        // tag reports use.
        P(par::ReaderExceptionEvent, "ReaderExceptionEvent", {F("Message", K::Utf8v)},
          {Opt({par::ROSpecID}), Opt({par::SpecIndex}), Opt({par::InventoryParameterSpecID}),
           Opt({par::AntennaID}), Opt({par::AccessSpecID}), Opt({par::OpSpecID})});
        P(par::RFSurveyEvent, "RFSurveyEvent",
          {F("EventType", K::U8), F("ROSpecID", K::U32), F("SpecIndex", K::U16)});
        // Same fields as RFSurveyEvent, but this event may also carry the singulation counts.
        P(par::AISpecEvent, "AISpecEvent",
          {F("EventType", K::U8), F("ROSpecID", K::U32), F("SpecIndex", K::U16)},
          {Opt({par::C1G2SingulationDetails})});
        P(par::AntennaEvent, "AntennaEvent", {F("EventType", K::U8), F("AntennaID", K::U16)});
        P(par::ConnectionAttemptEvent, "ConnectionAttemptEvent", {F("Status", K::U16)});
        P(par::ConnectionCloseEvent, "ConnectionCloseEvent", {});

        // Status.
        P(par::LLRPStatus, "LLRPStatus", {F("StatusCode", K::U16), F("ErrorDescription", K::Utf8v)},
          {Opt({par::FieldError}), Opt({par::ParameterError})});
        P(par::FieldError, "FieldError", {F("FieldNum", K::U16), F("ErrorCode", K::U16)});
        // The only parameter here that contains itself, so that an error can be described level by
        // level down to the one at fault. The rule names just the type number, which is why the
        // table needs no special handling; the decoder limits the depth.
        P(par::ParameterError, "ParameterError",
          {F("ParameterType", K::U16), F("ErrorCode", K::U16)},
          {Opt({par::FieldError}), Opt({par::ParameterError})});

        // C1G2 inventory settings.
        P(par::C1G2InventoryCommand, "C1G2InventoryCommand",
          {F("TagInventoryStateAware", K::U1), R(7)},
          {Many({par::C1G2Filter}), Opt({par::C1G2RFControl}), Opt({par::C1G2SingulationControl})});
        // The action may be given in the state-aware or the unaware form. The rules accept either,
        // both or none; which one fits depends on TagInventoryStateAware in the enclosing command.
        P(par::C1G2Filter, "C1G2Filter", {F("T", K::U2), R(6)},
          {One({par::C1G2TagInventoryMask}), Opt({par::C1G2TagInventoryStateAwareFilterAction}),
           Opt({par::C1G2TagInventoryStateUnawareFilterAction})});
        // TagMask is measured in bits and need not fill its last byte: a 12-bit mask is written as
        // 00 0C and two bytes, which makes the parameter 4 + 1 + 2 + 2 + 2 = 11 bytes.
        P(par::C1G2TagInventoryMask, "C1G2TagInventoryMask",
          {F("MB", K::U2), R(6), F("Pointer", K::U16), F("TagMask", K::U1v)});
        P(par::C1G2TagInventoryStateAwareFilterAction, "C1G2TagInventoryStateAwareFilterAction",
          {F("Target", K::U8), F("Action", K::U8)});
        P(par::C1G2TagInventoryStateUnawareFilterAction, "C1G2TagInventoryStateUnawareFilterAction",
          {F("Action", K::U8)});
        P(par::C1G2RFControl, "C1G2RFControl", {F("ModeIndex", K::U16), F("Tari", K::U16)});
        // Session sits in the top two bits of its byte, so session 2 is written as 0x80.
        P(par::C1G2SingulationControl, "C1G2SingulationControl",
          {F("Session", K::U2), R(6), F("TagPopulation", K::U16), F("TagTransitTime", K::U32)},
          {Opt({par::C1G2TagInventoryStateAwareSingulationAction})});
        P(par::C1G2TagInventoryStateAwareSingulationAction,
          "C1G2TagInventoryStateAwareSingulationAction", {F("I", K::U1), F("S", K::U1), R(6)});
        P(par::C1G2EPCMemorySelector, "C1G2EPCMemorySelector",
          {F("EnableCRC", K::U1), F("EnablePCBits", K::U1), R(6)});

        // C1G2 access.
        P(par::C1G2TagSpec, "C1G2TagSpec", {}, {{{par::C1G2TargetTag}, 1, 2}});
        // TagMask and TagData each have their own bit count, and nothing here requires the two to
        // be equal. With both empty the parameter is 11 bytes.
        P(par::C1G2TargetTag, "C1G2TargetTag",
          {F("MB", K::U2), F("Match", K::U1), R(5), F("Pointer", K::U16), F("TagMask", K::U1v),
           F("TagData", K::U1v)});
        // The common start of the four memory operations, 2 + 4 + 1 + 2 = 9 bytes; a change here
        // changes the wire layout of all four.
        const std::vector<FieldDef> memory_op = {F("OpSpecID", K::U16), F("AccessPassword", K::U32),
                                                 F("MB", K::U2), R(6), F("WordPointer", K::U16)};
        // Works on a copy, so each call starts from the unchanged common fields and appends only
        // the operation's own last one.
        auto with = [&](FieldDef last) {
            auto fields = memory_op;
            fields.push_back(last);
            return fields;
        };
        // Reads and erases end in a plain word count, so each is 4 + 9 + 2 = 15 bytes. Writes end
        // in counted words instead: one word makes 4 + 9 + 2 + 2 = 17 bytes.
        P(par::C1G2Read, "C1G2Read", with(F("WordCount", K::U16)));
        P(par::C1G2Write, "C1G2Write", with(F("WriteData", K::U16v)));
        P(par::C1G2BlockErase, "C1G2BlockErase", with(F("WordCount", K::U16)));
        P(par::C1G2BlockWrite, "C1G2BlockWrite", with(F("WriteData", K::U16v)));
        P(par::C1G2Kill, "C1G2Kill", {F("OpSpecID", K::U16), F("KillPassword", K::U32)});
        // One lock operation can carry several payloads, but needs at least one.
        P(par::C1G2Lock, "C1G2Lock", {F("OpSpecID", K::U16), F("AccessPassword", K::U32)},
          {Many1({par::C1G2LockPayload})});
        P(par::C1G2LockPayload, "C1G2LockPayload", {F("Privilege", K::U8), F("DataField", K::U8)});
        // The results begin with Result and OpSpecID, the latter pointing back to the operation. A
        // read without data still sends a zero count, 9 bytes in all.
        P(par::C1G2ReadOpSpecResult, "C1G2ReadOpSpecResult",
          {F("Result", K::U8), F("OpSpecID", K::U16), F("ReadData", K::U16v)});
        P(par::C1G2WriteOpSpecResult, "C1G2WriteOpSpecResult",
          {F("Result", K::U8), F("OpSpecID", K::U16), F("NumWordsWritten", K::U16)});
        P(par::C1G2KillOpSpecResult, "C1G2KillOpSpecResult",
          {F("Result", K::U8), F("OpSpecID", K::U16)});
        P(par::C1G2LockOpSpecResult, "C1G2LockOpSpecResult",
          {F("Result", K::U8), F("OpSpecID", K::U16)});
        P(par::C1G2BlockEraseOpSpecResult, "C1G2BlockEraseOpSpecResult",
          {F("Result", K::U8), F("OpSpecID", K::U16)});
        P(par::C1G2BlockWriteOpSpecResult, "C1G2BlockWriteOpSpecResult",
          {F("Result", K::U8), F("OpSpecID", K::U16), F("NumWordsWritten", K::U16)});
    }
};

// Built on the first lookup; C++ runs the initialisation of a local static once, even when several
// threads arrive together.
const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

}  // namespace

// A linear search is enough: the longest lists hold seven types.
bool ChildRule::Accepts(std::uint16_t type) const {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The index also addresses the element's values. Reserved fields are passed over because they
// share one name and hold nothing; an unknown name gives -1.
int ElementDef::FieldIndex(std::string_view field) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == field && fields[i].kind != FieldKind::Reserved) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Null for a number without an entry, which DecodeMessage reports as an unsupported message.
const ElementDef* FindMessage(std::uint16_t type) {
    const auto& table = TheTables().messages;
    const auto found = table.find(type);
    return found == table.end() ? nullptr : &found->second;
}

// Null for an unknown number, and also for Custom, which has no entry; DecodeChildren therefore
// steps over Custom before it asks for the definition.
const ElementDef* FindParameter(std::uint16_t type) {
    const auto& table = TheTables().parameters;
    const auto found = table.find(type);
    return found == table.end() ? nullptr : &found->second;
}

// The bytes behind the type byte of a TV parameter, which has no length on the wire: 1 for
// PeakRSSI, 4 for C1G2SingulationDetails, 12 for EPC_96. The decoder adds the type byte itself.
std::size_t TvBodySize(const ElementDef& def) {
    std::size_t bytes = 0;
    for (const FieldDef& field : def.fields) {
        switch (field.kind) {
            case FieldKind::U8:
            case FieldKind::S8:
                bytes += 1;
                break;
            case FieldKind::U16:
            case FieldKind::S16:
                bytes += 2;
                break;
            case FieldKind::U32:
                bytes += 4;
                break;
            case FieldKind::U64:
                bytes += 8;
                break;
            case FieldKind::U96:
                bytes += 12;
                break;
            // Bit fields and counted fields add nothing, so a TV definition that used one would
            // get too short a body and fail to decode.
            default:
                break;  // TV parameters have fixed-size fields only
        }
    }
    return bytes;
}

}  // namespace velmora::llrp
