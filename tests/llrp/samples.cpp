/*
 * Builds LLRP messages as trees of Elements, leaves first, each finished part being added to its
 * parent. Small helpers make the parts that recur, four of them shared with other tests, and
 * AllMessages puts them together with parts it fills in on the spot. Nothing is kept between calls
 * and every value is fixed, timestamps included, so each call to AllMessages gives the same list.
 * Identifiers link the samples: ROSpec 1, AccessSpecs 3 and 4, and OpSpecs 7 to 10 turn up again
 * in the requests, answers and reports that refer to them.
 */
#include "tests/llrp/samples.h"

#include "codecs/llrp/protocol.h"
#include "codecs/llrp/status.h"

namespace velmora::llrp::samples {
namespace {

Element M(std::uint16_t type) {
    return Element::Message(type);
}

// Switches on the optional report fields, and the PC bits but not the CRC. The inventoried tag in
// AllMessages carries a PC parameter to go with this choice.
Element Selector() {
    Element selector(par::TagReportContentSelector);
    for (const char* flag :
         {"EnableROSpecID", "EnableAntennaID", "EnablePeakRSSI", "EnableFirstSeenTimestamp",
          "EnableLastSeenTimestamp", "EnableTagSeenCount", "EnableAccessSpecID"}) {
        selector.Set(flag, 1);
    }
    Element memory(par::C1G2EPCMemorySelector);
    memory.Set("EnableCRC", 0).Set("EnablePCBits", 1);
    selector.Add(std::move(memory));
    return selector;
}

// Nests one filter and one singulation setting under the inventory command, so that a single call
// covers the deepest configuration tree. In LLRP antenna 0 stands for all antennas: the
// SetReaderConfig sample uses it, while the reader's answer names antenna 1.
Element AntennaConfiguration(std::uint16_t antenna) {
    Element mask(par::C1G2TagInventoryMask);
    // Pointer 32 skips the CRC and the PC, so the mask starts at the first EPC bit. Its length of
    // 12 bits is not a whole number of bytes: of 0xE2 0x80 only the bits E28 count, and the last
    // four are padding.
    mask.Set("MB", 1).Set("Pointer", 32).SetBits("TagMask", {0xE2, 0x80}, 12);
    Element action(par::C1G2TagInventoryStateUnawareFilterAction);
    action.Set("Action", 0);
    Element filter(par::C1G2Filter);
    filter.Set("T", 0).Add(std::move(mask)).Add(std::move(action));
    Element singulation(par::C1G2SingulationControl);
    singulation.Set("Session", 1).Set("TagPopulation", 32).Set("TagTransitTime", 0);
    Element command(par::C1G2InventoryCommand);
    command.Set("TagInventoryStateAware", 0).Add(std::move(filter)).Add(std::move(singulation));
    Element receiver(par::RFReceiver);
    receiver.Set("ReceiverSensitivity", 1);
    Element transmitter(par::RFTransmitter);
    transmitter.Set("HopTableID", 1).Set("ChannelIndex", 1).Set("TransmitPower", 31);
    Element configuration(par::AntennaConfiguration);
    configuration.Set("AntennaID", antenna)
        .Add(std::move(receiver))
        .Add(std::move(transmitter))
        .Add(std::move(command));
    return configuration;
}

Element Timestamp(std::uint64_t micros) {
    Element stamp(par::UTCTimestamp);
    stamp.Set("Microseconds", micros);
    return stamp;
}

// Wraps one event in the notification message. The timestamp goes in ahead of the event, and it is
// a constant rather than the clock so that the encoded bytes do not change between runs.
Element Event(Element what) {
    Element data(par::ReaderEventNotificationData);
    data.Add(Timestamp(1'766'000'000'000'000)).Add(std::move(what));
    Element message = M(msg::ReaderEventNotification);
    message.Add(std::move(data));
    return message;
}

// Makes a parameter with a single field. The value is unsigned, so a caller with a negative number
// must first cast it to the field's own width, as the PeakRSSI sample does.
Element Tv(std::uint16_t type, const char* field, std::uint64_t value) {
    Element element(type);
    element.Set(field, value);
    return element;
}

}  // namespace

// An n of 0 sets no tag count in LLRP, so with a trigger of "N tags or end" only the end brings
// the report.
Element ReportSpec(std::uint8_t trigger, std::uint16_t n) {
    Element made(par::ROReportSpec);
    made.Set("ROReportTrigger", trigger).Set("N", n).Add(Selector());
    return made;
}

// Here duration_ms serves twice: it is the duration trigger, and for a TagObservation stop it is
// also the timeout of the observation.
Element AISpec(std::vector<std::uint32_t> antennas, std::uint8_t stop_trigger,
               std::uint32_t duration_ms) {
    Element stop(par::AISpecStopTrigger);
    stop.Set("AISpecStopTriggerType", stop_trigger).Set("DurationTrigger", duration_ms);
    // The observation parameter belongs to this trigger type alone, so other types go without it.
    // With it, the spec stops after 2 tags or when the timeout passes, whichever comes first.
    if (stop_trigger == static_cast<std::uint8_t>(AIStopTrigger::TagObservation)) {
        Element observation(par::TagObservationTrigger);
        observation.Set("TriggerType", 0).Set("NumberOfTags", 2).Set("Timeout", duration_ms);
        stop.Add(std::move(observation));
    }
    Element inventory(par::InventoryParameterSpec);
    inventory.Set("InventoryParameterSpecID", 1).Set("ProtocolID", kProtocolC1G2);
    Element made(par::AISpec);
    made.SetWords("AntennaIDs", std::move(antennas)).Add(std::move(stop)).Add(std::move(inventory));
    return made;
}

// The spec is made with CurrentState 0, which is disabled, so a client has to send EnableROSpec
// after adding it before it can run. period_ms has an effect only with the Periodic trigger and is
// ignored for the others.
Element ROSpec(std::uint32_t id, std::uint8_t start_trigger, std::uint32_t period_ms) {
    Element start(par::ROSpecStartTrigger);
    start.Set("ROSpecStartTriggerType", start_trigger);
    if (start_trigger == static_cast<std::uint8_t>(StartTrigger::Periodic)) {
        Element periodic(par::PeriodicTriggerValue);
        periodic.Set("Offset", 0).Set("Period", period_ms);
        start.Add(std::move(periodic));
    }
    Element stop(par::ROSpecStopTrigger);
    // The ROSpec has no stop trigger of its own. It ends when its one AISpec does, which is after
    // 200 ms.
    stop.Set("ROSpecStopTriggerType", 0).Set("DurationTriggerValue", 0);
    Element boundary(par::ROBoundarySpec);
    boundary.Add(std::move(start)).Add(std::move(stop));
    Element made(par::ROSpec);
    made.Set("ROSpecID", id).Set("Priority", 0).Set("CurrentState", 0).Add(std::move(boundary));
    // Antenna 0 means all antennas here, so the spec does not depend on how many the reader has.
    made.Add(AISpec({0}, static_cast<std::uint8_t>(AIStopTrigger::Duration), 200));
    // With N at 0 no number of tags triggers a report. The tags of a run are reported when the
    // ROSpec ends.
    made.Add(ReportSpec(static_cast<std::uint8_t>(ReportTrigger::NTagsOrEndOfROSpec), 0));
    return made;
}

// Makes a disabled AccessSpec with one read. Antenna 0 and ROSpec 0 mean any antenna and any
// ROSpec, so only the tag filter could narrow it, and that is left open.
Element ReadAccessSpec(std::uint32_t id, std::uint16_t bank, std::uint16_t pointer,
                       std::uint16_t count) {
    Element target(par::C1G2TargetTag);
    // A mask of zero bits matches every tag, whatever its EPC.
    target.Set("MB", 1)
        .Set("Match", 1)
        .Set("Pointer", 32)
        .SetBits("TagMask", {}, 0)
        .SetBits("TagData", {}, 0);
    Element tag_spec(par::C1G2TagSpec);
    tag_spec.Add(std::move(target));
    Element read(par::C1G2Read);
    // The read result in the report sample carries the same OpSpecID 7. That number is how a
    // client finds the operation a result belongs to.
    read.Set("OpSpecID", 7)
        .Set("AccessPassword", 0)
        .Set("MB", bank)
        .Set("WordPointer", pointer)
        .Set("WordCount", count);
    Element command(par::AccessCommand);
    command.Add(std::move(tag_spec)).Add(std::move(read));
    Element stop(par::AccessSpecStopTrigger);
    // Trigger 0 sets no operation count, so the spec goes on reading until it is disabled or
    // deleted.
    stop.Set("AccessSpecStopTrigger", 0).Set("OperationCountValue", 0);
    Element made(par::AccessSpec);
    made.Set("AccessSpecID", id)
        .Set("AntennaID", 0)
        .Set("ProtocolID", kProtocolC1G2)
        .Set("CurrentState", 0)
        .Set("ROSpecID", 0);
    made.Add(std::move(stop)).Add(std::move(command));
    return made;
}

// The list runs by topic: capabilities, configuration, ROSpecs, AccessSpecs, reports, then events
// and the connection. Parts passed with std::move are spent, while those passed by name are copied
// and can go into a later message too.
std::vector<Element> AllMessages() {
    std::vector<Element> all;
    // For messages whose whole content is an LLRPStatus. It appends to the list itself, so the
    // order of the calls is the order of the samples.
    auto with_status = [&](std::uint16_t type, Element status) {
        Element message = M(type);
        message.Add(std::move(status));
        all.push_back(std::move(message));
    };

    // Capabilities.
    Element get_capabilities = M(msg::GetReaderCapabilities);
    get_capabilities.Set("RequestedData", capability::All);
    all.push_back(get_capabilities);
    {
        Element general(par::GeneralDeviceCapabilities);
        general.Set("MaxNumberOfAntennaSupported", 4)
            .Set("CanSetAntennaProperties", 0)
            .Set("HasUTCClockCapability", 1)
            .Set("DeviceManufacturerName", 0)
            .Set("ModelName", 0x1234)
            .SetText("ReaderFirmwareVersion", "3.1");
        general.Add(Element(par::ReceiveSensitivityTableEntry)
                        .Set("Index", 1)
                        .Set("ReceiveSensitivityValue", 0));
        general.Add(Element(par::GPIOCapabilities).Set("NumGPIs", 0).Set("NumGPOs", 0));
        // One entry for each of the 4 antennas declared above, numbered from 1 because LLRP keeps
        // 0 for "all".
        for (std::uint16_t antenna = 1; antenna <= 4; ++antenna) {
            general.Add(Element(par::PerAntennaAirProtocol)
                            .Set("AntennaID", antenna)
                            .SetBytes("ProtocolID", {kProtocolC1G2}));
        }
        Element llrp(par::LLRPCapabilities);
        llrp.Set("SupportsEventAndReportHolding", 1)
            .Set("MaxNumPriorityLevelsSupported", 1)
            .Set("MaxNumROSpecs", 16)
            .Set("MaxNumSpecsPerROSpec", 8)
            .Set("MaxNumInventoryParameterSpecsPerAISpec", 1)
            .Set("MaxNumAccessSpecs", 16)
            .Set("MaxNumOpSpecsPerAccessSpec", 8);
        Element band(par::UHFBandCapabilities);
        for (std::uint16_t index = 1; index <= 3; ++index) {
            // The values are in hundredths of a dBm: index 1 gives 0, index 2 gives 100 (1 dBm)
            // and index 3 gives 200 (2 dBm). Starting at index 1 matters, since index 0 would give
            // -100, which the unsigned cast turns into 65436.
            band.Add(
                Element(par::TransmitPowerLevelTableEntry)
                    .Set("Index", index)
                    .Set("TransmitPowerValue", static_cast<std::uint16_t>(-100 + 100 * index)));
        }
        Element hops(par::FrequencyHopTable);
        // Frequencies are in kHz, so the first channel is 902.750 MHz.
        hops.Set("HopTableID", 1).SetWords("Frequency", {902750, 903250, 927250});
        Element frequencies(par::FrequencyInformation);
        // Hopping is 1, so the channels come in a hop table and not in a table of fixed
        // frequencies.
        frequencies.Set("Hopping", 1).Add(std::move(hops));
        band.Add(std::move(frequencies));
        Element mode(par::C1G2UHFRFModeTableEntry);
        mode.Set("ModeIdentifier", 0)
            .Set("DRValue", 1)
            .Set("MValue", 0)
            .Set("ForwardLinkModulation", 2)
            .Set("SpectralMaskIndicator", 1)
            .Set("BDRValue", 40000)
            .Set("PIEValue", 2000)
            .Set("MinTariValue", 25000)
            .Set("MaxTariValue", 25000)
            .Set("StepTariValue", 0);
        band.Add(Element(par::C1G2UHFRFModeTable).Add(std::move(mode)));
        Element regulatory(par::RegulatoryCapabilities);
        regulatory.Set("CountryCode", 840).Set("CommunicationsStandard", 1).Add(std::move(band));
        Element c1g2(par::C1G2LLRPCapabilities);
        c1g2.Set("MaxNumSelectFiltersPerQuery", 1);
        Element answer = M(msg::GetReaderCapabilitiesResponse);
        // The status leads, and the rest follows in the order LLRP lists the parameters of this
        // message.
        answer.Add(Status()).Add(general).Add(llrp).Add(regulatory).Add(c1g2);
        all.push_back(answer);
    }

    // Configuration.
    Element get_config = M(msg::GetReaderConfig);
    get_config.Set("AntennaID", 0).Set("RequestedData", config::All);
    all.push_back(get_config);
    // These parts (events, keepalive, hold and access_report) go both into the reader's answer and
    // into the SetReaderConfig request further down. They are therefore added by name: a std::move
    // in the first use would leave the second with emptied parts.
    Element events(par::ReaderEventNotificationSpec);
    for (std::uint16_t type : {event::ROSpec, event::AISpec}) {
        events.Add(Element(par::EventNotificationState)
                       .Set("EventType", type)
                       .Set("NotificationState", 1));
    }
    Element keepalive(par::KeepaliveSpec);
    keepalive.Set("KeepaliveTriggerType", 1).Set("PeriodicTriggerValue", 1000);
    Element hold(par::EventsAndReports);
    hold.Set("HoldEventsAndReportsUponReconnect", 0);
    Element access_report(par::AccessReportSpec);
    access_report.Set("AccessReportTrigger", 0);
    {
        Element answer = M(msg::GetReaderConfigResponse);
        answer.Add(Status());
        answer.Add(Element(par::Identification)
                       .Set("IDType", 1)
                       .SetBytes("ReaderID", {0x56, 0x4D, 0x00, 0x01}));
        answer.Add(Element(par::AntennaProperties)
                       .Set("AntennaConnected", 1)
                       .Set("AntennaID", 1)
                       .Set("AntennaGain", 0));
        answer.Add(AntennaConfiguration(1));
        // The report spec here differs from the one in SetReaderConfig (trigger 2 without a count
        // against trigger 1 with N = 10), so the two messages cover different values.
        answer.Add(events).Add(ReportSpec(2, 0)).Add(access_report);
        answer.Add(Element(par::LLRPConfigurationStateValue).Set("LLRPConfigurationStateValue", 0));
        answer.Add(keepalive).Add(hold);
        all.push_back(answer);
    }
    Element set_config = M(msg::SetReaderConfig);
    set_config.Set("ResetToFactoryDefault", 1)
        .Add(events)
        .Add(AntennaConfiguration(0))
        .Add(ReportSpec(1, 10))
        .Add(access_report)
        .Add(keepalive)
        .Add(hold);
    all.push_back(set_config);
    with_status(msg::SetReaderConfigResponse, Status());

    // ROSpecs.
    Element add_rospec = M(msg::AddROSpec);
    // Periodic is chosen so that this sample includes the PeriodicTriggerValue parameter. The
    // GetROSpecs answer below uses Immediate and covers the form without it. A period of 500 ms
    // leaves room for the 200 ms run.
    add_rospec.Add(ROSpec(1, static_cast<std::uint8_t>(StartTrigger::Periodic), 500));
    all.push_back(add_rospec);
    // These five requests differ only in their type: each holds just the id of the ROSpec added
    // above.
    for (std::uint16_t type : {msg::DeleteROSpec, msg::StartROSpec, msg::StopROSpec,
                               msg::EnableROSpec, msg::DisableROSpec}) {
        all.push_back(M(type).Set("ROSpecID", 1));
    }
    all.push_back(M(msg::GetROSpecs));
    // The AccessSpec and CloseConnection answers are here as well, because they have the same
    // shape: a status and nothing more.
    for (std::uint16_t type :
         {msg::AddROSpecResponse, msg::DeleteROSpecResponse, msg::StartROSpecResponse,
          msg::StopROSpecResponse, msg::EnableROSpecResponse, msg::DisableROSpecResponse,
          msg::AddAccessSpecResponse, msg::DeleteAccessSpecResponse, msg::EnableAccessSpecResponse,
          msg::DisableAccessSpecResponse, msg::CloseConnectionResponse}) {
        with_status(type, Status());
    }
    {
        Element answer = M(msg::GetROSpecsResponse);
        answer.Add(Status()).Add(ROSpec(1, static_cast<std::uint8_t>(StartTrigger::Immediate)));
        all.push_back(answer);
    }

    // AccessSpecs with every operation.
    {
        // Reads 6 words, or 96 bits, from the start of bank 2, the TID. The spec is kept in a
        // variable because the GetAccessSpecs answer lists it again.
        Element made = ReadAccessSpec(3, 2, 0, 6);
        all.push_back(M(msg::AddAccessSpec).Add(made));
        Element write(par::C1G2Write);
        // Two words go to the start of user memory. The write result in the report sample gives
        // NumWordsWritten as 2 to match.
        write.Set("OpSpecID", 8)
            .Set("AccessPassword", 0x11223344)
            .Set("MB", 3)
            .Set("WordPointer", 0)
            .SetWords("WriteData", {0xCAFE, 0xBEEF});
        Element lock(par::C1G2Lock);
        lock.Set("OpSpecID", 9)
            .Set("AccessPassword", 0x11223344)
            .Add(Element(par::C1G2LockPayload).Set("Privilege", 0).Set("DataField", 4));
        Element kill(par::C1G2Kill);
        kill.Set("OpSpecID", 10).Set("KillPassword", 0x55667788);
        Element target(par::C1G2TargetTag);
        // All 16 mask bits are set, so a tag matches when its EPC starts with E200. The EPC-96 in
        // the report sample, E2 00 34 12 and so on, is such a tag.
        target.Set("MB", 1)
            .Set("Match", 1)
            .Set("Pointer", 32)
            .SetBits("TagMask", {0xFF, 0xFF}, 16)
            .SetBits("TagData", {0xE2, 0x00}, 16);
        Element command(par::AccessCommand);
        // Operations run in the order they are listed. The kill has to come last, since a killed
        // tag no longer answers a write or a lock.
        command.Add(Element(par::C1G2TagSpec).Add(std::move(target)))
            .Add(write)
            .Add(lock)
            .Add(kill);
        Element full(par::AccessSpec);
        full.Set("AccessSpecID", 4)
            .Set("AntennaID", 1)
            .Set("ProtocolID", kProtocolC1G2)
            .Set("ROSpecID", 1);
        // Trigger 1 with a count of 1 ends the spec after a single operation, unlike the
        // open-ended spec from ReadAccessSpec.
        full.Add(Element(par::AccessSpecStopTrigger)
                     .Set("AccessSpecStopTrigger", 1)
                     .Set("OperationCountValue", 1));
        // An AccessSpec may carry its own report spec. This one does and the read spec does not,
        // so both forms are covered.
        full.Add(std::move(command))
            .Add(Element(par::AccessReportSpec).Set("AccessReportTrigger", 1));
        all.push_back(M(msg::AddAccessSpec).Add(full));
        for (std::uint16_t type :
             {msg::DeleteAccessSpec, msg::EnableAccessSpec, msg::DisableAccessSpec}) {
            all.push_back(M(type).Set("AccessSpecID", 4));
        }
        all.push_back(M(msg::GetAccessSpecs));
        // Two AccessSpecs in one answer exercise a parameter that repeats.
        all.push_back(M(msg::GetAccessSpecsResponse).Add(Status()).Add(made).Add(full));
    }

    // Reports.
    all.push_back(M(msg::GetReport));
    {
        Element inventoried(par::TagReportData);
        // EPC96 is the short form for an EPC of exactly 96 bits, the 12 bytes here. Any other
        // length needs EPCData, as in the second tag.
        inventoried.Add(Element(par::EPC96)
                            .SetBytes("EPC", {0xE2, 0x00, 0x34, 0x12, 0x01, 0x02, 0x03, 0x04, 0x05,
                                              0x06, 0x07, 0x08}));
        // PeakRSSI is a signed byte passed as an unsigned value: -61 becomes 0xC3, or 195. Without
        // the cast it would widen to a 64-bit number that does not fit the field. The last
        // sighting is 500,000 microseconds, half a second, after the first. PC 0x3000 holds a
        // length of 6 words, which agrees with the 96-bit EPC.
        inventoried.Add(Tv(par::ROSpecID, "ROSpecID", 1))
            .Add(Tv(par::AntennaID, "AntennaID", 2))
            .Add(Tv(par::PeakRSSI, "PeakRSSI", static_cast<std::uint8_t>(-61)))
            .Add(Tv(par::FirstSeenTimestampUTC, "Microseconds", 1'766'000'000'000'000))
            .Add(Tv(par::LastSeenTimestampUTC, "Microseconds", 1'766'000'000'500'000))
            .Add(Tv(par::TagSeenCount, "TagCount", 12))
            .Add(Tv(par::C1G2PC, "PC_Bits", 0x3000));
        Element accessed(par::TagReportData);
        // EPCData carries its length in bits: 32 for these four bytes.
        accessed.Add(Element(par::EPCData).SetBits("EPC", {0xAB, 0xCD, 0xEF, 0x01}, 32));
        // Puts all four kinds of operation result into one tag entry. Their OpSpecIDs, 7 to 10,
        // are those of the read, write, lock and kill above. The kill alone has a nonzero Result,
        // so a failed operation is covered too.
        accessed.Add(Tv(par::AccessSpecID, "AccessSpecID", 3));
        accessed.Add(Element(par::C1G2ReadOpSpecResult)
                         .Set("Result", 0)
                         .Set("OpSpecID", 7)
                         .SetWords("ReadData", {0xE280, 0x1160}));
        accessed.Add(Element(par::C1G2WriteOpSpecResult)
                         .Set("Result", 0)
                         .Set("OpSpecID", 8)
                         .Set("NumWordsWritten", 2));
        accessed.Add(Element(par::C1G2LockOpSpecResult).Set("Result", 0).Set("OpSpecID", 9));
        accessed.Add(Element(par::C1G2KillOpSpecResult).Set("Result", 1).Set("OpSpecID", 10));
        all.push_back(M(msg::ROAccessReport).Add(inventoried).Add(accessed));
    }

    // Events, keepalives and the connection.
    all.push_back(Event(Element(par::ConnectionAttemptEvent).Set("Status", connection::Success)));
    all.push_back(Event(Element(par::ROSpecEvent).Set("EventType", 1).Set("ROSpecID", 1)));
    all.push_back(Event(
        Element(par::AISpecEvent).Set("EventType", 0).Set("ROSpecID", 1).Set("SpecIndex", 1)));
    all.push_back(Event(Element(par::ConnectionCloseEvent)));
    all.push_back(M(msg::EnableEventsAndReports));
    all.push_back(M(msg::Keepalive));
    all.push_back(M(msg::KeepaliveAck));
    all.push_back(M(msg::CloseConnection));
    // The one status in the list that reports an error. The path runs from the outer parameter to
    // the inner one, ROSpec and then the ROBoundarySpec inside it. The status code says that a
    // parameter is wrong, and parameter_code says in what way: one is missing.
    Problem problem;
    problem.status = status::MParameterError;
    problem.description = "ROBoundarySpec needs ROSpecStopTrigger";
    problem.path = {par::ROSpec, par::ROBoundarySpec};
    problem.parameter_code = status::PMissingParameter;
    with_status(msg::ErrorMessage, Status(problem));
    return all;
}

}  // namespace velmora::llrp::samples
