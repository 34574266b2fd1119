// LLRP 1.0.1 numbers: message types, parameter types, status codes and the enumerations
// the endpoint reads or writes. Names follow the standard's own (CamelCase, k prefix).
#pragma once

#include <cstdint>

namespace velmora::llrp {

// Goes into three bits of the header's first 16-bit word, just above the ten-bit type: version 1
// with message type 1 gives (1 << 10) | 1 = 0x0401.
inline constexpr std::uint8_t kVersion = 1;     // LLRP 1.0.1
// Two bytes of version and type, four of length, four of ID. The length counts the header too, so
// a message without a body says 10, and Framer treats anything smaller as a broken stream.
inline constexpr std::size_t kHeaderSize = 10;  // Rsvd/Ver/Type, Length, ID

namespace msg {
// A response type is normally its request plus 10, here 1 and 11. CloseConnection is the
// exception, so don't compute response types by adding.
inline constexpr std::uint16_t GetReaderCapabilities = 1;
inline constexpr std::uint16_t GetReaderConfig = 2;
inline constexpr std::uint16_t SetReaderConfig = 3;
// Lies below its request, 4 against 14, unlike the other pairs.
inline constexpr std::uint16_t CloseConnectionResponse = 4;
inline constexpr std::uint16_t GetReaderCapabilitiesResponse = 11;
inline constexpr std::uint16_t GetReaderConfigResponse = 12;
inline constexpr std::uint16_t SetReaderConfigResponse = 13;
inline constexpr std::uint16_t CloseConnection = 14;
// The ROSpec requests 20 to 26 pair with responses 30 to 36 in the same order.
inline constexpr std::uint16_t AddROSpec = 20;
inline constexpr std::uint16_t DeleteROSpec = 21;
inline constexpr std::uint16_t StartROSpec = 22;
inline constexpr std::uint16_t StopROSpec = 23;
inline constexpr std::uint16_t EnableROSpec = 24;
inline constexpr std::uint16_t DisableROSpec = 25;
inline constexpr std::uint16_t GetROSpecs = 26;
inline constexpr std::uint16_t AddROSpecResponse = 30;
inline constexpr std::uint16_t DeleteROSpecResponse = 31;
inline constexpr std::uint16_t StartROSpecResponse = 32;
inline constexpr std::uint16_t StopROSpecResponse = 33;
inline constexpr std::uint16_t EnableROSpecResponse = 34;
inline constexpr std::uint16_t DisableROSpecResponse = 35;
inline constexpr std::uint16_t GetROSpecsResponse = 36;
// The AccessSpec requests 40 to 44 pair with responses 50 to 54.
inline constexpr std::uint16_t AddAccessSpec = 40;
inline constexpr std::uint16_t DeleteAccessSpec = 41;
inline constexpr std::uint16_t EnableAccessSpec = 42;
inline constexpr std::uint16_t DisableAccessSpec = 43;
inline constexpr std::uint16_t GetAccessSpecs = 44;
inline constexpr std::uint16_t AddAccessSpecResponse = 50;
inline constexpr std::uint16_t DeleteAccessSpecResponse = 51;
inline constexpr std::uint16_t EnableAccessSpecResponse = 52;
inline constexpr std::uint16_t DisableAccessSpecResponse = 53;
inline constexpr std::uint16_t GetAccessSpecsResponse = 54;
// Has no response type of its own; the reader answers with ROAccessReport, which it also sends
// unasked when a report trigger fires.
inline constexpr std::uint16_t GetReport = 60;
inline constexpr std::uint16_t ROAccessReport = 61;
// Sent by the reader; the client answers with KeepaliveAck.
inline constexpr std::uint16_t Keepalive = 62;
inline constexpr std::uint16_t ReaderEventNotification = 63;
// Gets no response. It releases events and reports that the reader holds after a reconnect when
// EventsAndReports asks for that.
inline constexpr std::uint16_t EnableEventsAndReports = 64;
inline constexpr std::uint16_t KeepaliveAck = 72;
// Used when no matching response can be sent, for example for an unsupported message type; it
// carries an LLRPStatus.
inline constexpr std::uint16_t ErrorMessage = 100;
// The largest number that fits the ten-bit type field. par::Custom has the same value without a
// clash, because messages and parameters are looked up separately.
inline constexpr std::uint16_t CustomMessage = 1023;
}  // namespace msg

namespace par {
// TV-encoded (types 1-127)
inline constexpr std::uint16_t AntennaID = 1;
// UTC stamps count microseconds since the start of 1970, while the Uptime variants count
// microseconds since the reader started, so the two cannot be compared directly.
inline constexpr std::uint16_t FirstSeenTimestampUTC = 2;
inline constexpr std::uint16_t FirstSeenTimestampUptime = 3;
inline constexpr std::uint16_t LastSeenTimestampUTC = 4;
inline constexpr std::uint16_t LastSeenTimestampUptime = 5;
// Carries a signed byte in dBm, so read it with Signed: raw 0xC9 is 201 through Get but -55
// through Signed.
inline constexpr std::uint16_t PeakRSSI = 6;
inline constexpr std::uint16_t ChannelIndex = 7;
inline constexpr std::uint16_t TagSeenCount = 8;
// A parameter type for tag reports, not the field name "ROSpecID" that Set and Get take as a
// string.
inline constexpr std::uint16_t ROSpecID = 9;
inline constexpr std::uint16_t InventoryParameterSpecID = 10;
inline constexpr std::uint16_t C1G2CRC = 11;
inline constexpr std::uint16_t C1G2PC = 12;
// The short form for EPCs of exactly 96 bits; other lengths use EPCData. Code that reads a
// TagReportData has to look for both.
inline constexpr std::uint16_t EPC96 = 13;
inline constexpr std::uint16_t SpecIndex = 14;
inline constexpr std::uint16_t ClientRequestOpSpecResult = 15;
inline constexpr std::uint16_t AccessSpecID = 16;
inline constexpr std::uint16_t OpSpecID = 17;
// ElementDef::tv() treats parameter types below 128 as TV. These carry no length on the wire, so a
// decoder needs the definition to know where one ends, whereas a TLV parameter states its own
// length.
inline constexpr std::uint16_t C1G2SingulationDetails = 18;
// TLV-encoded
inline constexpr std::uint16_t UTCTimestamp = 128;
// Takes the place of UTCTimestamp on a reader that has no UTC clock.
inline constexpr std::uint16_t Uptime = 129;
inline constexpr std::uint16_t GeneralDeviceCapabilities = 137;
inline constexpr std::uint16_t ReceiveSensitivityTableEntry = 139;
inline constexpr std::uint16_t PerAntennaAirProtocol = 140;
inline constexpr std::uint16_t GPIOCapabilities = 141;
inline constexpr std::uint16_t LLRPCapabilities = 142;
inline constexpr std::uint16_t RegulatoryCapabilities = 143;
inline constexpr std::uint16_t UHFBandCapabilities = 144;
// Pairs an index with a power in hundredths of a dBm, so 3000 is 30.00 dBm. RFTransmitter names
// the index, not the power itself.
inline constexpr std::uint16_t TransmitPowerLevelTableEntry = 145;
inline constexpr std::uint16_t FrequencyInformation = 146;
// Used by readers that hop between channels; FixedFrequencyTable is the counterpart for those that
// do not.
inline constexpr std::uint16_t FrequencyHopTable = 147;
inline constexpr std::uint16_t FixedFrequencyTable = 148;
inline constexpr std::uint16_t PerAntennaReceiveSensitivityRange = 149;
// Root of an inventory plan: one ROBoundarySpec with the start and stop triggers, then the AISpec
// or RFSurveySpec entries to run in order, then an optional ROReportSpec.
inline constexpr std::uint16_t ROSpec = 177;
inline constexpr std::uint16_t ROBoundarySpec = 178;
inline constexpr std::uint16_t ROSpecStartTrigger = 179;
// Accompanies StartTrigger::Periodic, as GPITriggerValue accompanies the GPI triggers.
inline constexpr std::uint16_t PeriodicTriggerValue = 180;
inline constexpr std::uint16_t GPITriggerValue = 181;
inline constexpr std::uint16_t ROSpecStopTrigger = 182;
inline constexpr std::uint16_t AISpec = 183;
inline constexpr std::uint16_t AISpecStopTrigger = 184;
// Accompanies AIStopTrigger::TagObservation.
inline constexpr std::uint16_t TagObservationTrigger = 185;
inline constexpr std::uint16_t InventoryParameterSpec = 186;
inline constexpr std::uint16_t RFSurveySpec = 187;
inline constexpr std::uint16_t RFSurveySpecStopTrigger = 188;
// Root of an access plan: a stop trigger, an AccessCommand holding the tag pattern and the
// operations, and an optional AccessReportSpec.
inline constexpr std::uint16_t AccessSpec = 207;
inline constexpr std::uint16_t AccessSpecStopTrigger = 208;
inline constexpr std::uint16_t AccessCommand = 209;
inline constexpr std::uint16_t ClientRequestOpSpec = 210;
inline constexpr std::uint16_t ClientRequestResponse = 211;
inline constexpr std::uint16_t LLRPConfigurationStateValue = 217;
inline constexpr std::uint16_t Identification = 218;
inline constexpr std::uint16_t GPOWriteData = 219;
inline constexpr std::uint16_t KeepaliveSpec = 220;
inline constexpr std::uint16_t AntennaProperties = 221;
inline constexpr std::uint16_t AntennaConfiguration = 222;
inline constexpr std::uint16_t RFReceiver = 223;
inline constexpr std::uint16_t RFTransmitter = 224;
inline constexpr std::uint16_t GPIPortCurrentState = 225;
inline constexpr std::uint16_t EventsAndReports = 226;
inline constexpr std::uint16_t ROReportSpec = 237;
// Chooses which optional TV parameters, such as AntennaID or PeakRSSI, appear in each
// TagReportData, so a missing one need not be an error.
inline constexpr std::uint16_t TagReportContentSelector = 238;
inline constexpr std::uint16_t AccessReportSpec = 239;
inline constexpr std::uint16_t TagReportData = 240;
inline constexpr std::uint16_t EPCData = 241;
inline constexpr std::uint16_t RFSurveyReportData = 242;
inline constexpr std::uint16_t FrequencyRSSILevelEntry = 243;
// Configuration: which events the client wants. ReaderEventNotificationData carries an event that
// has actually happened.
inline constexpr std::uint16_t ReaderEventNotificationSpec = 244;
inline constexpr std::uint16_t EventNotificationState = 245;
inline constexpr std::uint16_t ReaderEventNotificationData = 246;
inline constexpr std::uint16_t HoppingEvent = 247;
inline constexpr std::uint16_t GPIEvent = 248;
inline constexpr std::uint16_t ROSpecEvent = 249;
inline constexpr std::uint16_t ReportBufferLevelWarningEvent = 250;
inline constexpr std::uint16_t ReportBufferOverflowErrorEvent = 251;
inline constexpr std::uint16_t ReaderExceptionEvent = 252;
inline constexpr std::uint16_t RFSurveyEvent = 253;
inline constexpr std::uint16_t AISpecEvent = 254;
inline constexpr std::uint16_t AntennaEvent = 255;
// Tells a client whether its connection was accepted, with a code from the connection namespace
// below.
inline constexpr std::uint16_t ConnectionAttemptEvent = 256;
inline constexpr std::uint16_t ConnectionCloseEvent = 257;
// Carries the outcome in responses. FieldError and ParameterError nest inside it to locate a
// fault, and ParameterError can nest again for deeper levels.
inline constexpr std::uint16_t LLRPStatus = 287;
inline constexpr std::uint16_t FieldError = 288;
inline constexpr std::uint16_t ParameterError = 289;
inline constexpr std::uint16_t C1G2LLRPCapabilities = 327;
inline constexpr std::uint16_t C1G2UHFRFModeTable = 328;
inline constexpr std::uint16_t C1G2UHFRFModeTableEntry = 329;
inline constexpr std::uint16_t C1G2InventoryCommand = 330;
inline constexpr std::uint16_t C1G2Filter = 331;
inline constexpr std::uint16_t C1G2TagInventoryMask = 332;
inline constexpr std::uint16_t C1G2TagInventoryStateAwareFilterAction = 333;
inline constexpr std::uint16_t C1G2TagInventoryStateUnawareFilterAction = 334;
inline constexpr std::uint16_t C1G2RFControl = 335;
inline constexpr std::uint16_t C1G2SingulationControl = 336;
inline constexpr std::uint16_t C1G2TagInventoryStateAwareSingulationAction = 337;
inline constexpr std::uint16_t C1G2TagSpec = 338;
inline constexpr std::uint16_t C1G2TargetTag = 339;
inline constexpr std::uint16_t C1G2Read = 341;
inline constexpr std::uint16_t C1G2Write = 342;
inline constexpr std::uint16_t C1G2Kill = 343;
inline constexpr std::uint16_t C1G2Lock = 344;
// A part of C1G2Lock rather than an operation, which is why it has no result type.
inline constexpr std::uint16_t C1G2LockPayload = 345;
inline constexpr std::uint16_t C1G2BlockErase = 346;
inline constexpr std::uint16_t C1G2BlockWrite = 347;
// Goes inside TagReportContentSelector and asks for C1G2CRC and C1G2PC in reports.
inline constexpr std::uint16_t C1G2EPCMemorySelector = 348;
// Results follow the order of their operations but not at one fixed distance: read goes from 341
// to 349, eight apart, while block erase goes from 346 to 353, seven apart.
inline constexpr std::uint16_t C1G2ReadOpSpecResult = 349;
inline constexpr std::uint16_t C1G2WriteOpSpecResult = 350;
inline constexpr std::uint16_t C1G2KillOpSpecResult = 351;
inline constexpr std::uint16_t C1G2LockOpSpecResult = 352;
inline constexpr std::uint16_t C1G2BlockEraseOpSpecResult = 353;
inline constexpr std::uint16_t C1G2BlockWriteOpSpecResult = 354;
inline constexpr std::uint16_t Custom = 1023;
}  // namespace par

// LLRPStatus codes.
namespace status {
inline constexpr std::uint16_t Success = 0;
// The M codes concern the message itself and the P codes a parameter within it. From 100 to 108
// the P code is the M code plus 100, so 103 matches 203.
inline constexpr std::uint16_t MParameterError = 100;
inline constexpr std::uint16_t MFieldError = 101;
inline constexpr std::uint16_t MUnexpectedParameter = 102;
inline constexpr std::uint16_t MMissingParameter = 103;
inline constexpr std::uint16_t MDuplicateParameter = 104;
inline constexpr std::uint16_t MOverflowParameter = 105;
inline constexpr std::uint16_t MOverflowField = 106;
inline constexpr std::uint16_t MUnknownParameter = 107;
inline constexpr std::uint16_t MUnknownField = 108;
// This code and the next have no P counterpart, which breaks the offset: MUnsupportedParameter is
// 111 but PUnsupportedParameter is 209.
inline constexpr std::uint16_t MUnsupportedMessage = 109;
inline constexpr std::uint16_t MUnsupportedVersion = 110;
inline constexpr std::uint16_t MUnsupportedParameter = 111;
inline constexpr std::uint16_t PParameterError = 200;
inline constexpr std::uint16_t PFieldError = 201;
inline constexpr std::uint16_t PUnexpectedParameter = 202;
inline constexpr std::uint16_t PMissingParameter = 203;
inline constexpr std::uint16_t PDuplicateParameter = 204;
inline constexpr std::uint16_t POverflowParameter = 205;
inline constexpr std::uint16_t POverflowField = 206;
inline constexpr std::uint16_t PUnknownParameter = 207;
inline constexpr std::uint16_t PUnknownField = 208;
inline constexpr std::uint16_t PUnsupportedParameter = 209;
// The A codes judge the value of a field, unlike the M and P codes about structure.
inline constexpr std::uint16_t AInvalid = 300;
inline constexpr std::uint16_t AOutOfRange = 301;
inline constexpr std::uint16_t RDeviceError = 401;
}  // namespace status

// ConnectionAttemptEvent Status.
namespace connection {
inline constexpr std::uint16_t Success = 0;
inline constexpr std::uint16_t FailedReaderInitiatedConnectionExists = 1;
inline constexpr std::uint16_t FailedClientInitiatedConnectionExists = 2;
inline constexpr std::uint16_t FailedOtherReason = 3;
// Goes to the client already connected, to tell it that another one tried; the newcomer gets one
// of the Failed codes.
inline constexpr std::uint16_t AnotherConnectionAttempted = 4;
}  // namespace connection

// ROSpec CurrentState.
enum class ROSpecState : std::uint8_t { Disabled = 0, Inactive = 1, Active = 2 };

// ROSpecStartTriggerType, ROSpecStopTriggerType, AISpecStopTriggerType, TagObservation.
enum class StartTrigger : std::uint8_t { Null = 0, Immediate = 1, Periodic = 2, GPI = 3 };
// Numbered apart from StartTrigger: 2 means a GPI stop here but a periodic start there.
enum class ROStopTrigger : std::uint8_t { Null = 0, Duration = 1, GPIWithTimeout = 2 };
enum class AIStopTrigger : std::uint8_t {
    // No stop condition of its own, so the AISpec runs until its ROSpec ends.
    Null = 0,
    Duration = 1,
    GPIWithTimeout = 2,
    TagObservation = 3
};
enum class TagObservation : std::uint8_t {
    UponSeeingNTagsOrTimeout = 0,
    UponSeeingNoMoreNewTagsForTmsOrTimeout = 1,
    NAttemptsToSeeAllTagsInFOVOrTimeout = 2,
};

// ROReportTrigger.
enum class ReportTrigger : std::uint8_t {
    // No automatic reports; the client has to fetch them with GetReport.
    None = 0,
    // N comes from the ROReportSpec, and an N of 0 means no count limit, leaving only the end of
    // the spec as trigger.
    NTagsOrEndOfAISpec = 1,
    NTagsOrEndOfROSpec = 2
};

// GET_READER_CAPABILITIES RequestedData.
namespace capability {
// Request selectors, not parameter types: Regulatory is 3 here, while par::RegulatoryCapabilities
// is 143.
inline constexpr std::uint8_t All = 0, GeneralDevice = 1, LLRP = 2, Regulatory = 3, AirProtocol = 4;
}

// GET_READER_CONFIG RequestedData.
namespace config {
inline constexpr std::uint8_t All = 0;
// These share names with par constants but not values. Passing this 1 to Element::Find would look
// for par::AntennaID, not for par::Identification, which is 218.
inline constexpr std::uint8_t Identification = 1;
// For antenna data the request also names an antenna, where 0 means all of them.
inline constexpr std::uint8_t AntennaProperties = 2;
inline constexpr std::uint8_t AntennaConfiguration = 3;
inline constexpr std::uint8_t ROReportSpec = 4;
inline constexpr std::uint8_t ReaderEventNotificationSpec = 5;
inline constexpr std::uint8_t AccessReportSpec = 6;
inline constexpr std::uint8_t LLRPConfigurationStateValue = 7;
inline constexpr std::uint8_t KeepaliveSpec = 8;
inline constexpr std::uint8_t GPIPortCurrentState = 9;
inline constexpr std::uint8_t GPOWriteData = 10;
inline constexpr std::uint8_t EventsAndReports = 11;
}  // namespace config

// EventNotificationState EventType.
namespace event {
// Values for the EventType field, distinct from the parameter that carries the event: GPI is 1
// here, while par::GPIEvent is 248.
inline constexpr std::uint16_t HoppingToNextChannel = 0;
inline constexpr std::uint16_t GPI = 1;
inline constexpr std::uint16_t ROSpec = 2;
inline constexpr std::uint16_t ReportBufferFillWarning = 3;
inline constexpr std::uint16_t ReaderException = 4;
inline constexpr std::uint16_t RFSurvey = 5;
inline constexpr std::uint16_t AISpec = 6;
// Asks for the same end-of-AISpec event as 6, but with singulation details added.
inline constexpr std::uint16_t AISpecWithDetails = 7;
inline constexpr std::uint16_t Antenna = 8;
// One past the last event type, with values running from 0 to 8 without gaps. It is a size or loop
// bound, not an EventType to send, and must grow when an event is added.
inline constexpr std::uint16_t Count = 9;
}  // namespace event

// C1G2 memory banks (MB) and the air protocol id.
inline constexpr std::uint8_t kProtocolC1G2 = 1;

}  // namespace velmora::llrp
