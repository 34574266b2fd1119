// The endpoint's protocol logic against the fake reader: connection, capabilities,
// configuration, the ROSpec lifecycle and its triggers, reports, access specs, keepalives,
// event holding and bad input.
#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/llrp/status.h"
#include "tests/llrp/endpoint_fixture.h"
#include "tests/llrp/samples.h"
#include "tests/support/frames.h"

namespace velmora::llrp::testing {
namespace {

Element M(std::uint16_t type) {
    return Element::Message(type);
}

// A ROSpec with the given start trigger, AISpecs, ROReportSpec and ROSpec stop duration.
Element MakeROSpec(std::uint32_t id, StartTrigger start, std::vector<Element> aispecs,
                   Element report = samples::ReportSpec(2, 0), std::uint32_t stop_ms = 0,
                   std::uint32_t period_ms = 0) {
    Element start_trigger(par::ROSpecStartTrigger);
    start_trigger.Set("ROSpecStartTriggerType", static_cast<std::uint8_t>(start));
    // Only a periodic start carries a PeriodicTriggerValue. Its offset is fixed at 100 ms, so with
    // a period of 300 the starts fall 100, 400 and 700 ms after enabling.
    if (start == StartTrigger::Periodic) {
        start_trigger.Add(
            Element(par::PeriodicTriggerValue).Set("Offset", 100).Set("Period", period_ms));
    }
    Element stop(par::ROSpecStopTrigger);
    // A stop duration of zero selects trigger type 0, which leaves the end to the AISpecs or to
    // STOP_ROSPEC. With 50, the type becomes 1 and the ROSpec ends after 50 ms even if its AISpec
    // has no stop of its own.
    stop.Set("ROSpecStopTriggerType", stop_ms > 0 ? 1 : 0).Set("DurationTriggerValue", stop_ms);
    Element result(par::ROSpec);
    result.Set("ROSpecID", id)
        .Add(Element(par::ROBoundarySpec).Add(std::move(start_trigger)).Add(std::move(stop)));
    // The AISpecs run in the order they are added, which the two-AISpec trigger test depends on.
    for (Element& aispec : aispecs)
        result.Add(std::move(aispec));
    result.Add(std::move(report));
    return result;
}

// An AISpec that inventories the given antennas for `ms` and then ends by itself, so a ROSpec made
// only of these finishes without STOP_ROSPEC.
Element Duration(std::vector<std::uint32_t> antennas, std::uint32_t ms) {
    return samples::AISpec(std::move(antennas), static_cast<std::uint8_t>(AIStopTrigger::Duration),
                           ms);
}

// Builds a whole SET_READER_CONFIG that turns on the listed event types and says nothing of the
// others. The caller can add further parameters to the returned message before sending it, as the
// reconnect test does with EventsAndReports.
Element EnableEvents(std::initializer_list<std::uint16_t> types) {
    Element events(par::ReaderEventNotificationSpec);
    for (const std::uint16_t type : types) {
        events.Add(Element(par::EventNotificationState)
                       .Set("EventType", type)
                       .Set("NotificationState", 1));
    }
    return M(msg::SetReaderConfig).Add(std::move(events));
}

// Asks for everything first (RequestedData 0), then for one group, then for a value outside the
// defined range, to show that the answer follows the request.
TEST_F(EndpointTest, CapabilitiesComeFromTheReader) {
    Connect();
    const Element answer = Transact(M(msg::GetReaderCapabilities).Set("RequestedData", 0),
                                    msg::GetReaderCapabilitiesResponse);
    EXPECT_EQ(StatusOf(answer), status::Success);
    const Element* general = answer.Find(par::GeneralDeviceCapabilities);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->Get("MaxNumberOfAntennaSupported"), 4U);
    EXPECT_EQ(general->All(par::PerAntennaAirProtocol).size(), 4U);
    EXPECT_EQ(general->Bytes("ReaderFirmwareVersion"), (std::vector<std::uint8_t>{'3', '.', '1'}));
    EXPECT_EQ(general->Get("ModelName"), 0x0918U);
    const Element* regulatory = answer.Find(par::RegulatoryCapabilities);
    ASSERT_NE(regulatory, nullptr);
    EXPECT_EQ(regulatory->Get("CountryCode"), 840U);
    EXPECT_EQ(regulatory->Get("CommunicationsStandard"), 1U);  // US_FCC_Part_15
    const Element* band = regulatory->Find(par::UHFBandCapabilities);
    const auto powers = band->All(par::TransmitPowerLevelTableEntry);
    // Table indexes start at 1 while power starts at 0 dBm, so index n means n - 1 dBm. The values
    // are in hundredths of a dBm: index 31 is 30 dBm, written 3000. The configuration test relies
    // on the same mapping when it sets index 21 for 20 dBm.
    ASSERT_EQ(powers.size(), 31U);  // 0 to 30 dBm
    EXPECT_EQ(powers.front()->Signed("TransmitPowerValue"), 0);
    EXPECT_EQ(powers.back()->Get("Index"), 31U);
    EXPECT_EQ(powers.back()->Signed("TransmitPowerValue"), 3000);
    const Element* hops = band->Find(par::FrequencyInformation)->Find(par::FrequencyHopTable);
    ASSERT_NE(hops, nullptr);
    EXPECT_EQ(hops->Words("Frequency").size(), 50U);
    // Frequencies are in kHz, so the first hop is at 902.75 MHz.
    EXPECT_EQ(hops->Words("Frequency").front(), 902750U);
    EXPECT_NE(answer.Find(par::C1G2LLRPCapabilities), nullptr);
    EXPECT_EQ(answer.Find(par::LLRPCapabilities)->Get("CanDoRFSurvey"), 0U);

    const Element only = Transact(M(msg::GetReaderCapabilities).Set("RequestedData", 3),
                                  msg::GetReaderCapabilitiesResponse);
    EXPECT_EQ(only.children().size(), 2U);  // the status and the regulatory capabilities
    // RequestedData is a field of the message itself, so the refusal is a message field error and
    // not a parameter error.
    const Element wrong = Transact(M(msg::GetReaderCapabilities).Set("RequestedData", 9),
                                   msg::GetReaderCapabilitiesResponse);
    EXPECT_EQ(StatusOf(wrong), status::MFieldError);
}

// Sets a configuration, reads it back, watches it act on a real round, then sends a half-valid
// request and checks that the old settings survive it. The last part depends on the keepalive set
// at the start, so the order of the steps matters.
TEST_F(EndpointTest, ReaderConfigurationIsSetWholeOrNotAtAll) {
    Connect();
    Element mask(par::C1G2TagInventoryMask);
    // The EPC bank starts with 16 bits of CRC and 16 bits of PC, so the EPC itself begins at bit
    // 32. Byte 11 lies 11 * 8 = 88 bits further, at bit 120, which is the pointer the reader must
    // receive below. Of the three tags, the mask fits only the one whose EPC ends in 2.
    mask.Set("MB", 1).Set("Pointer", 32 + 88).SetBits("TagMask", {0x02}, 8);  // EPC byte 11 == 2
    Element command(par::C1G2InventoryCommand);
    command.Add(Element(par::C1G2Filter).Add(std::move(mask)))
        .Add(Element(par::C1G2SingulationControl).Set("Session", 2).Set("TagPopulation", 4));
    // `command` is added as a copy, not moved, because the read-back below is compared with the
    // original.
    Element antenna(par::AntennaConfiguration);
    antenna.Set("AntennaID", 1)
        .Add(Element(par::RFTransmitter).Set("HopTableID", 1).Set("TransmitPower", 21))  // 20 dBm
        .Add(command);
    Element keepalive(par::KeepaliveSpec);
    keepalive.Set("KeepaliveTriggerType", 1).Set("PeriodicTriggerValue", 500);
    EXPECT_EQ(StatusOf(Transact(M(msg::SetReaderConfig).Add(antenna).Add(keepalive),
                                msg::SetReaderConfigResponse)),
              status::Success);

    const Element got =
        Transact(M(msg::GetReaderConfig).Set("AntennaID", 1).Set("RequestedData", 0),
                 msg::GetReaderConfigResponse);
    EXPECT_EQ(StatusOf(got), status::Success);
    // Naming antenna 1 narrows the answer to that antenna, although RequestedData 0 asks for all
    // kinds of settings.
    ASSERT_EQ(got.All(par::AntennaConfiguration).size(), 1U);
    const Element& configuration = *got.Find(par::AntennaConfiguration);
    EXPECT_EQ(configuration.Find(par::RFTransmitter)->Get("TransmitPower"), 21U);
    // Compares the entire parameter, so a filter or singulation field lost or altered between
    // setting and reading would show here.
    EXPECT_EQ(*configuration.Find(par::C1G2InventoryCommand), command);
    EXPECT_EQ(got.Find(par::KeepaliveSpec)->Get("PeriodicTriggerValue"), 500U);
    EXPECT_EQ(got.Find(par::Identification)->Bytes("ReaderID"),
              (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));

    // The settings reach the reader: a round on antenna 1 at 20 dBm, session 2, with the mask.
    AddROSpec(MakeROSpec(1, StartTrigger::Immediate, {Duration({1}, 50)}));
    // Enabling is enough to start the ROSpec because its start trigger is Immediate; the rounds
    // are then observed through Run.
    Enable(1);
    const auto messages = Run(100);
    // Must be fatal: the next lines index the first round.
    ASSERT_FALSE(reader.rounds.empty());
    // Power index 21 has become 20 dBm, which shows that the endpoint translates the index before
    // it calls the reader.
    EXPECT_EQ(reader.rounds[0].power_dbm, 20);
    EXPECT_EQ(reader.rounds[0].session, 2);
    ASSERT_EQ(reader.rounds[0].masks.size(), 1U);
    EXPECT_EQ(reader.rounds[0].masks[0].bit_pointer, 120U);
    const auto tags = TagData(messages);
    ASSERT_EQ(tags.size(), 1U);  // only the tag the mask selects
    EXPECT_EQ(EpcOf(tags[0]).back(), 2);

    // A request with one bad part changes nothing.
    Element bad(par::AntennaConfiguration);
    // Index 99 lies outside the 31 entries of the power table.
    bad.Set("AntennaID", 2)
        .Add(Element(par::RFTransmitter).Set("HopTableID", 1).Set("TransmitPower", 99));
    Element good_keepalive(par::KeepaliveSpec);
    // This part is valid and would turn keepalives off if applied alone. That makes it the probe:
    // if the keepalive type is still 1 after the refusal, no part of the request took effect.
    good_keepalive.Set("KeepaliveTriggerType", 0);
    const Element refused = Transact(M(msg::SetReaderConfig).Add(bad).Add(good_keepalive),
                                     msg::SetReaderConfigResponse);
    EXPECT_EQ(StatusOf(refused), status::MParameterError);
    // Parameter errors nest to give the path to the fault: the outer one names
    // AntennaConfiguration, the inner one the RFTransmitter inside it.
    const Element* error = refused.Find(par::LLRPStatus)->Find(par::ParameterError);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Get("ParameterType"), par::AntennaConfiguration);
    EXPECT_EQ(error->Find(par::ParameterError)->Get("ParameterType"), par::RFTransmitter);
    EXPECT_EQ(endpoint->config().keepalive_type, 1);

    // Factory defaults: full power, no filter, no keepalive.
    EXPECT_EQ(StatusOf(Transact(M(msg::SetReaderConfig).Set("ResetToFactoryDefault", 1),
                                msg::SetReaderConfigResponse)),
              status::Success);
    EXPECT_EQ(endpoint->config().keepalive_type, 0);
    // The index was 21 before the reset; 31 is the last table entry, 30 dBm.
    EXPECT_EQ(endpoint->config().antennas[0].power_index, 31);
    EXPECT_FALSE(endpoint->config().antennas[0].inventory);
}

// Each row is a request the endpoint has to turn down. A bad value inside a parameter gives
// MParameterError, while a bad field of the message itself, such as the AntennaID of
// GET_READER_CONFIG, gives MFieldError.
TEST_F(EndpointTest, UnsupportedSettingsAreRefusedWithTheirField) {
    Connect();
    struct Case {
        const char* what;
        Element request;
        std::uint16_t status;
    };
    Element aware(par::AntennaConfiguration);
    aware.Set("AntennaID", 0)
        .Add(Element(par::C1G2InventoryCommand).Set("TagInventoryStateAware", 1));
    Element antenna9(par::AntennaConfiguration);
    antenna9.Set("AntennaID", 9);
    const Case cases[] = {
        {"state-aware inventory", M(msg::SetReaderConfig).Add(aware), status::MParameterError},
        {"antenna 9 of 4", M(msg::SetReaderConfig).Add(antenna9), status::MParameterError},
        {"a GPO port",
         M(msg::SetReaderConfig).Add(Element(par::GPOWriteData).Set("GPOPortNumber", 1)),
         status::MParameterError},
        {"event type 12",
         M(msg::SetReaderConfig)
             .Add(Element(par::ReaderEventNotificationSpec)
                      .Add(Element(par::EventNotificationState).Set("EventType", 12))),
         status::MParameterError},
        {"config of antenna 5", M(msg::GetReaderConfig).Set("AntennaID", 5), status::MFieldError},
        {"RequestedData 12", M(msg::GetReaderConfig).Set("RequestedData", 12), status::MFieldError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Transact searches for one response type, so it has to follow the request. With the wrong
        // type it would return an empty message, and the LLRPStatus lookup below would yield null.
        const std::uint16_t response = c.request.type() == msg::SetReaderConfig
                                           ? msg::SetReaderConfigResponse
                                           : msg::GetReaderConfigResponse;
        const Element answer = Transact(c.request, response);
        EXPECT_EQ(StatusOf(answer), c.status);
        // The client must get some text along with the code; the wording is left open.
        EXPECT_FALSE(answer.Find(par::LLRPStatus)->Bytes("ErrorDescription").empty());
    }
}

// Follows one ROSpec through disabled, inactive, active and back, then deletes it. The refusals
// are tried in the state in which they apply, so each step depends on the one before.
TEST_F(EndpointTest, ROSpecLifecycle) {
    Connect();
    ASSERT_EQ(StatusOf(Transact(EnableEvents({event::ROSpec}), msg::SetReaderConfigResponse)),
              status::Success);
    // Neither the start nor the AISpec has a trigger of its own, so the ROSpec begins and ends by
    // request alone and the test decides both moments.
    AddROSpec(MakeROSpec(7, StartTrigger::Null, {samples::AISpec({1}, 0, 0)}));
    // Starting a disabled ROSpec, adding one twice, and unknown ids are refused.
    EXPECT_EQ(StatusOf(Transact(M(msg::StartROSpec).Set("ROSpecID", 7), msg::StartROSpecResponse)),
              status::AInvalid);
    // The contents differ from the first ROSpec; the repeated id alone causes the refusal.
    EXPECT_EQ(StatusOf(Transact(
                  M(msg::AddROSpec).Add(MakeROSpec(7, StartTrigger::Null, {Duration({1}, 10)})),
                  msg::AddROSpecResponse)),
              status::AInvalid);
    EXPECT_EQ(
        StatusOf(Transact(M(msg::EnableROSpec).Set("ROSpecID", 8), msg::EnableROSpecResponse)),
        status::AInvalid);
    Enable(7);
    EXPECT_TRUE(Run(100).empty());  // a null start trigger waits for START_ROSPEC
    EXPECT_TRUE(reader.rounds.empty());

    EXPECT_EQ(StatusOf(Transact(M(msg::StartROSpec).Set("ROSpecID", 7), msg::StartROSpecResponse)),
              status::Success);
    const auto states = Transact(M(msg::GetROSpecs), msg::GetROSpecsResponse);
    ASSERT_EQ(states.All(par::ROSpec).size(), 1U);
    EXPECT_EQ(states.Find(par::ROSpec)->Get("CurrentState"),
              static_cast<std::uint8_t>(ROSpecState::Active));
    auto messages = Run(200);  // the null AISpec stop trigger runs until STOP_ROSPEC
    // A round takes 20 ms of fake time, so 200 ms has room for ten; nine leaves a margin of one.
    EXPECT_GE(reader.rounds.size(), 9U);
    EXPECT_TRUE(TagData(messages).empty()) << "reports wait for the end of the ROSpec";

    // Sent as raw bytes because Transact would return the response and discard the report and the
    // event that come with it. The fixed id 55 lets the echo be checked by hand.
    const auto stopped = SendBytes(EncodeMessage(M(msg::StopROSpec).Set("ROSpecID", 7), 55));
    ASSERT_FALSE(stopped.empty());
    // The response has to come ahead of the final report and the end event.
    EXPECT_EQ(stopped.front().type(), msg::StopROSpecResponse);
    EXPECT_EQ(ids.front(), 55U);
    const auto tags = TagData(stopped);
    ASSERT_EQ(tags.size(), 2U);  // the two tags antenna 1 sees, each once
    const Element& first = tags[0];
    EXPECT_EQ(EpcOf(first).back(), 1);
    EXPECT_EQ(first.Find(par::ROSpecID)->Get("ROSpecID"), 7U);
    EXPECT_EQ(first.Find(par::AntennaID)->Get("AntennaID"), 1U);
    // The fixture gives tag n an RSSI of -50 - n, so tag 1 reads -51.
    EXPECT_EQ(first.Find(par::PeakRSSI)->Signed("PeakRSSI"), -51);
    // Tag 1 is in view in every round, and all rounds so far belong to this single run, so its
    // count equals the number of rounds. Sightings are merged into one entry, not reported one by
    // one.
    EXPECT_EQ(first.Find(par::TagSeenCount)->Get("TagCount"), reader.rounds.size());
    // The run spans several rounds and each one moves the clock, so the two timestamps must
    // differ.
    EXPECT_LT(first.Find(par::FirstSeenTimestampUTC)->Get("Microseconds"),
              first.Find(par::LastSeenTimestampUTC)->Get("Microseconds"));
    EXPECT_NE(first.Find(par::C1G2PC),
              nullptr);  // the selector's C1G2EPCMemorySelector asks for PC bits
    EXPECT_EQ(first.Find(par::SpecIndex), nullptr);
    const auto events = OfType(stopped, msg::ReaderEventNotification);
    // One event, the end of the ROSpec (type 1); the start was notified before the stop was sent.
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(
        events[0].Find(par::ReaderEventNotificationData)->Find(par::ROSpecEvent)->Get("EventType"),
        1U);

    // The ROSpec is still enabled but no longer active, and only an active one can be stopped.
    EXPECT_EQ(StatusOf(Transact(M(msg::StopROSpec).Set("ROSpecID", 7), msg::StopROSpecResponse)),
              status::AInvalid);
    EXPECT_EQ(
        StatusOf(Transact(M(msg::DisableROSpec).Set("ROSpecID", 7), msg::DisableROSpecResponse)),
        status::Success);
    EXPECT_EQ(Transact(M(msg::GetROSpecs), msg::GetROSpecsResponse)
                  .Find(par::ROSpec)
                  ->Get("CurrentState"),
              0U);
    // Id 0 stands for all ROSpecs.
    EXPECT_EQ(
        StatusOf(Transact(M(msg::DeleteROSpec).Set("ROSpecID", 0), msg::DeleteROSpecResponse)),
        status::Success);
    EXPECT_TRUE(Transact(M(msg::GetROSpecs), msg::GetROSpecsResponse).All(par::ROSpec).empty());
}

// Covers the ways a ROSpec can start and stop without a client request. The first has two AISpecs
// and ends when both are done; the second repeats periodically and is cut off by its own duration.
TEST_F(EndpointTest, TriggersStartAndStopROSpecs) {
    Connect();
    ASSERT_EQ(StatusOf(Transact(EnableEvents({event::ROSpec, event::AISpec}),
                                msg::SetReaderConfigResponse)),
              status::Success);
    // Immediate start, two AISpecs (antenna 1 for 100 ms, then antennas 0 = all until 2 tags).
    Element observation =
        samples::AISpec({0}, static_cast<std::uint8_t>(AIStopTrigger::TagObservation), 1000);
    // The 1000 ms on the second AISpec is a timeout that should not be reached: two tags are in
    // view from its first round.
    AddROSpec(MakeROSpec(1, StartTrigger::Immediate, {Duration({1}, 100), observation}));
    Enable(1);
    auto messages = Run(400);
    const auto events = OfType(messages, msg::ReaderEventNotification);
    ASSERT_EQ(events.size(), 3U);  // AISpec end twice, ROSpec end (its start came with the enable)
    EXPECT_NE(events[1].Find(par::ReaderEventNotificationData)->Find(par::AISpecEvent), nullptr);
    EXPECT_EQ(
        events[2].Find(par::ReaderEventNotificationData)->Find(par::ROSpecEvent)->Get("EventType"),
        1U);
    // Antenna 1 until 100 ms had passed; then antennas 1, 2 (2 tags seen by then).
    std::size_t on_one = 0;
    // The second AISpec also begins on antenna 1, so counting by antenna alone would run on into
    // it. The time condition stops the count: rounds start at 0, 20, 40, 60 and 80 ms, which makes
    // five, and the sixth starts at 100 ms.
    while (on_one < reader.rounds.size() && reader.rounds[on_one].antenna == 1 && on_one * 20 < 100)
        ++on_one;
    EXPECT_EQ(on_one, 5U);
    ASSERT_EQ(reader.rounds.size(),
              on_one + 1);  // one round of the second AISpec saw both tags of antenna 1
    EXPECT_EQ(TagData(messages).size(), 2U);
    // State 1 is inactive: a ROSpec that ran to its end stays enabled and can be started again.
    EXPECT_EQ(Transact(M(msg::GetROSpecs), msg::GetROSpecsResponse)
                  .Find(par::ROSpec)
                  ->Get("CurrentState"),
              1U);

    // Periodic start every 300 ms after a 100 ms offset; the ROSpec stops itself after 50 ms.
    reader.rounds.clear();
    AddROSpec(MakeROSpec(2, StartTrigger::Periodic, {samples::AISpec({2}, 0, 0)},
                         samples::ReportSpec(2, 0), 50, 300));
    // Taken before the enable, because the periodic offset counts from that moment.
    const std::uint64_t enabled = clock.ms;
    Enable(2);
    messages = Run(1000);
    std::vector<std::uint64_t> starts;
    for (const Element& message : OfType(messages, msg::ReaderEventNotification)) {
        const Element* event =
            message.Find(par::ReaderEventNotificationData)->Find(par::ROSpecEvent);
        // AISpec events arrive in the same message type but hold no ROSpecEvent, so the null check
        // filters them out; type 0 is a start.
        if (event && event->Get("EventType") == 0) {
            starts.push_back(message.Find(par::ReaderEventNotificationData)
                                 ->Find(par::UTCTimestamp)
                                 ->Get("Microseconds"));
        }
    }
    // The start at 1000 ms falls exactly on the deadline and is caught by the last Work call in
    // Run.
    ASSERT_EQ(starts.size(), 4U);  // at 100, 400, 700 and 1000 ms
    // The distance between UTC and the fake clock, in microseconds. Subtracting it from an event's
    // timestamp gives fake time, which can be compared with `enabled`.
    const std::uint64_t base_us = clock.UtcMicros() - clock.ms * 1000;
    EXPECT_EQ((starts[0] - base_us) / 1000 - enabled, 100U);
    EXPECT_EQ((starts[1] - starts[0]) / 1000, 300U);
    // Four starts but three reports: the run begun at 1000 ms has not reached its 50 ms stop when
    // Run returns.
    EXPECT_EQ(TagData(messages).size(), 3U * 2U);  // each period ends with its own report of 2 tags
}

// Compares a report after every N tags with no automatic report at all, where tags pile up until
// the client asks.
TEST_F(EndpointTest, ReportsEveryNTagsOrOnRequest) {
    Connect();
    // Brings the third tag to antenna 1. With N = 2, three tags fill one report and leave one
    // over, so a second report has to follow.
    reader.tags[2].antennas = {1};
    AddROSpec(
        MakeROSpec(1, StartTrigger::Immediate, {Duration({1}, 60)}, samples::ReportSpec(2, 2)));
    Enable(1);
    auto reports = OfType(Run(100), msg::ROAccessReport);
    ASSERT_GE(reports.size(), 2U);
    EXPECT_EQ(reports[0].All(par::TagReportData).size(), 2U);  // two tags made the first report

    // Trigger None: only GET_REPORT brings the tags, in the answer that echoes its id.
    AddROSpec(
        MakeROSpec(2, StartTrigger::Immediate, {Duration({1}, 60)}, samples::ReportSpec(0, 0)));
    Enable(2);
    // Not even the end of the ROSpec sends a report; the tags are kept.
    EXPECT_TRUE(OfType(Run(100), msg::ROAccessReport).empty());
    const Element report = Transact(M(msg::GetReport), msg::ROAccessReport);
    EXPECT_EQ(report.All(par::TagReportData).size(), 3U);
    // The first GET_REPORT took the tags with it. The second is still answered, with a report that
    // holds no tags.
    EXPECT_TRUE(Transact(M(msg::GetReport), msg::ROAccessReport).All(par::TagReportData).empty());
}

// Runs three AccessSpecs through the same ROSpec: a read that succeeds, a write that fails, and a
// lock followed by a kill. A fourth is refused on arrival. The specs and the list of reader
// operations are reset between parts so that each check sees its own work.
TEST_F(EndpointTest, AccessSpecsRunTheirOperations) {
    Connect();
    // Read 6 words of TID from every tag.
    Element read = samples::ReadAccessSpec(5, 2, 0, 6);
    EXPECT_EQ(StatusOf(Transact(M(msg::AddAccessSpec).Add(read), msg::AddAccessSpecResponse)),
              status::Success);
    EXPECT_EQ(StatusOf(Transact(M(msg::EnableAccessSpec).Set("AccessSpecID", 5),
                                msg::EnableAccessSpecResponse)),
              status::Success);
    // 20 ms is the length of one round.
    AddROSpec(MakeROSpec(1, StartTrigger::Immediate, {Duration({1}, 20)}));
    Enable(1);
    auto tags = TagData(Run(50));
    std::vector<std::vector<std::uint32_t>> tids;
    for (const Element& data : tags) {
        // Tag data without a read result is skipped, so `tids` counts reads and not sightings.
        if (const Element* result = data.Find(par::C1G2ReadOpSpecResult)) {
            EXPECT_EQ(result->Get("Result"), 0U);
            EXPECT_EQ(result->Get("OpSpecID"), 7U);
            EXPECT_EQ(data.Find(par::AccessSpecID)->Get("AccessSpecID"), 5U);
            tids.push_back(result->Words("ReadData"));
        }
    }
    ASSERT_EQ(tids.size(), 2U);
    // The last word is the tag number set in the fixture, so this read came from tag 1.
    EXPECT_EQ(tids[0], (std::vector<std::uint32_t>{0xE280, 0x1160, 0x2000, 0, 0, 1}));
    // Id 0 deletes all AccessSpecs. Without this the read would run again next to the write below.
    ASSERT_EQ(StatusOf(Transact(M(msg::DeleteAccessSpec).Set("AccessSpecID", 0),
                                msg::DeleteAccessSpecResponse)),
              status::Success);

    // Write, lock and kill the tag whose EPC ends in 02, once (operation count 1); the
    // write fails on a locked tag and the operations after it are not run.
    reader.operations.clear();
    reader.tags[1].locked = true;
    Element target(par::C1G2TargetTag);
    // Compares eight bits at bit 120, the last EPC byte, with 0x02 under a full mask. With Match
    // 1, tags that fit are selected, so only tag 2 is operated on.
    target.Set("MB", 1)
        .Set("Match", 1)
        .Set("Pointer", 32 + 88)
        .SetBits("TagMask", {0xFF}, 8)
        .SetBits("TagData", {0x02}, 8);
    Element command(par::AccessCommand);
    command.Add(Element(par::C1G2TagSpec).Add(target))
        .Add(Element(par::C1G2Write).Set("OpSpecID", 1).Set("MB", 3).SetWords("WriteData", {1, 2}))
        .Add(Element(par::C1G2Kill).Set("OpSpecID", 2).Set("KillPassword", 0x55667788));
    Element access(par::AccessSpec);
    access.Set("AccessSpecID", 6)
        .Set("ProtocolID", 1)
        .Add(Element(par::AccessSpecStopTrigger)
                 .Set("AccessSpecStopTrigger", 1)
                 .Set("OperationCountValue", 1))
        .Add(command)
        .Add(Element(par::AccessReportSpec).Set("AccessReportTrigger", 1));
    ASSERT_EQ(StatusOf(Transact(M(msg::AddAccessSpec).Add(access), msg::AddAccessSpecResponse)),
              status::Success);
    ASSERT_EQ(StatusOf(Transact(M(msg::EnableAccessSpec).Set("AccessSpecID", 0),
                                msg::EnableAccessSpecResponse)),
              status::Success);
    // The ROSpec finished its first run but is still enabled, so it can be started by request
    // although its own start trigger is Immediate.
    ASSERT_EQ(StatusOf(Transact(M(msg::StartROSpec).Set("ROSpecID", 1), msg::StartROSpecResponse)),
              status::Success);
    tags = TagData(Run(50));
    // Bank 3, word 0, two words. The reader was asked to write once and never to kill.
    EXPECT_EQ(reader.operations, (std::vector<std::string>{"write 3 0 2"}));
    std::size_t with_results = 0;
    for (const Element& data : tags) {
        if (const Element* result = data.Find(par::C1G2WriteOpSpecResult)) {
            ++with_results;
            EXPECT_EQ(result->Get("Result"), 2U);  // Tag_Memory_Locked_Error
            // The kill after the failed write leaves no result at all, not even an error.
            EXPECT_EQ(data.Find(par::C1G2KillOpSpecResult), nullptr);
        }
    }
    // The failed write uses up the operation count of 1, so later sightings of the tag do not try
    // again.
    EXPECT_EQ(with_results, 1U);
    EXPECT_TRUE(
        Transact(M(msg::GetAccessSpecs), msg::GetAccessSpecsResponse).All(par::AccessSpec).empty())
        << "an AccessSpec is deleted when its operation count is reached";

    // Lock then kill, with a zero kill password: the reader is not asked to kill.
    reader.operations.clear();
    Element lock_command(par::AccessCommand);
    // This lock succeeds, so the kill after it gets its turn.
    lock_command.Add(Element(par::C1G2TagSpec).Add(target))
        .Add(Element(par::C1G2Lock)
                 .Set("OpSpecID", 3)
                 .Add(Element(par::C1G2LockPayload).Set("Privilege", 0).Set("DataField", 4)))
        .Add(Element(par::C1G2Kill).Set("OpSpecID", 4).Set("KillPassword", 0));
    Element lock_spec(par::AccessSpec);
    // The stop trigger keeps its defaults, so no operation count ends this AccessSpec.
    lock_spec.Set("AccessSpecID", 8)
        .Set("ProtocolID", 1)
        .Add(Element(par::AccessSpecStopTrigger))
        .Add(lock_command);
    ASSERT_EQ(StatusOf(Transact(M(msg::AddAccessSpec).Add(lock_spec), msg::AddAccessSpecResponse)),
              status::Success);
    ASSERT_EQ(StatusOf(Transact(M(msg::EnableAccessSpec).Set("AccessSpecID", 8),
                                msg::EnableAccessSpecResponse)),
              status::Success);
    ASSERT_EQ(StatusOf(Transact(M(msg::StartROSpec).Set("ROSpecID", 1), msg::StartROSpecResponse)),
              status::Success);
    tags = TagData(Run(30));
    ASSERT_FALSE(reader.operations.empty());
    // The reader logs the data field first and then the privilege.
    EXPECT_EQ(reader.operations[0], "lock 4 0");
    EXPECT_EQ(std::count(reader.operations.begin(), reader.operations.end(), "kill"), 0);
    bool zero_kill = false;
    for (const Element& data : tags) {
        // Result 1 reports a zero kill password. The endpoint must produce it by itself, since the
        // reader's log shows no kill.
        if (const Element* kill = data.Find(par::C1G2KillOpSpecResult))
            zero_kill = kill->Get("Result") == 1;
    }
    EXPECT_TRUE(zero_kill);

    // Operations the reader does not have are refused when the AccessSpec is added.
    Element erase_command(par::AccessCommand);
    erase_command.Add(Element(par::C1G2TagSpec).Add(target))
        .Add(Element(par::C1G2BlockErase).Set("MB", 3).Set("WordCount", 1));
    Element erase(par::AccessSpec);
    erase.Set("AccessSpecID", 9)
        .Set("ProtocolID", 1)
        .Add(Element(par::AccessSpecStopTrigger))
        .Add(erase_command);
    // The client learns of the problem at once, not from a failed operation during a later run.
    EXPECT_EQ(StatusOf(Transact(M(msg::AddAccessSpec).Add(erase), msg::AddAccessSpecResponse)),
              status::MParameterError);
}

TEST_F(EndpointTest, KeepalivesArriveAtTheSetPeriod) {
    Connect();
    Element keepalive(par::KeepaliveSpec);
    keepalive.Set("KeepaliveTriggerType", 1).Set("PeriodicTriggerValue", 250);
    // Read before the request, as the period counts from the moment the setting is taken.
    const std::uint64_t set_at = clock.ms;
    ASSERT_EQ(
        StatusOf(Transact(M(msg::SetReaderConfig).Add(keepalive), msg::SetReaderConfigResponse)),
        status::Success);
    std::vector<std::uint64_t> times;
    // Short slices make arrival times visible, since Run does not say when a message was sent.
    // Each time is the end of a 10 ms slice, and 250 is a multiple of 10, so the expected values
    // are exact. The hundred slices cover 1000 ms and so include the fourth keepalive.
    for (int i = 0; i < 100; ++i) {
        for (const Element& message : Run(10)) {
            if (message.type() == msg::Keepalive) times.push_back(clock.ms - set_at);
        }
    }
    EXPECT_EQ(times, (std::vector<std::uint64_t>{250, 500, 750, 1000}));
    SendBytes(EncodeMessage(M(msg::KeepaliveAck), 9));  // taken without an answer
    EXPECT_TRUE(Output().empty());
}

// Breaks the connection during a run, reconnects, and checks that a second run stays silent until
// the client releases the output.
TEST_F(EndpointTest, EventsAndReportsAreHeldOnReconnectWhenAsked) {
    Connect();
    ASSERT_EQ(
        StatusOf(Transact(
            EnableEvents({event::ROSpec})
                .Add(Element(par::EventsAndReports).Set("HoldEventsAndReportsUponReconnect", 1)),
            msg::SetReaderConfigResponse)),
        status::Success);
    // A null start trigger gives the test control over when each run begins, before and after the
    // reconnect.
    AddROSpec(MakeROSpec(1, StartTrigger::Null, {Duration({1}, 40)}));
    Enable(1);
    // A running ROSpec stops with the connection; the specs stay.
    ASSERT_EQ(StatusOf(Transact(M(msg::StartROSpec).Set("ROSpecID", 1), msg::StartROSpecResponse)),
              status::Success);
    endpoint->Close();
    EXPECT_FALSE(endpoint->running());
    // The endpoint object is the same, so the hold setting applies from here on. The greeting is
    // not held back: Connect requires it, and requires it to be the sole message.
    Connect();
    // Responses are not held either; only events and reports are.
    EXPECT_EQ(StatusOf(Transact(M(msg::StartROSpec).Set("ROSpecID", 1), msg::StartROSpecResponse)),
              status::Success);
    EXPECT_TRUE(Run(100).empty()) << "held until ENABLE_EVENTS_AND_REPORTS";
    const auto released = SendBytes(EncodeMessage(M(msg::EnableEventsAndReports), 3));
    // The start and the end of the second run, both kept while the output was held.
    EXPECT_EQ(OfType(released, msg::ReaderEventNotification).size(), 2U);
    EXPECT_EQ(TagData(released).size(), 2U);
}

// The table holds errors in messages whose length is sound, so the endpoint can answer and go on
// reading. After it come the two ways a connection ends: a bad length and CLOSE_CONNECTION.
TEST_F(EndpointTest, BadInputIsAnsweredAndTheNextConnectionIsServed) {
    Connect();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint16_t answer;
        std::uint64_t status;
    };
    // Encodes a valid message with id 77 and overwrites one byte, which yields errors the encoder
    // would not produce. `at` throws if the position lies outside the message.
    auto patched = [](Element message, std::size_t at, std::uint8_t value) {
        auto bytes = EncodeMessage(message, 77);
        bytes.at(at) = value;
        return bytes;
    };
    // The first header byte holds three reserved bits, three version bits and the top two bits of
    // the type, so 0x08 (000 010 00) reads as version 2. Where the request type is recognised, the
    // error comes in that request's own response; otherwise in an ERROR_MESSAGE.
    const Case cases[] = {
        {"version 2", patched(M(msg::GetROSpecs), 0, 0x08), msg::ErrorMessage,
         status::MUnsupportedVersion},
        {"unknown message type 900", patched(M(msg::GetROSpecs), 1, 0x84) /* 0x384 = 900 */,
         msg::ErrorMessage, status::MUnsupportedMessage},
        {"a message only readers send", EncodeMessage(M(msg::Keepalive), 77), msg::ErrorMessage,
         status::MUnsupportedMessage},
        {"an ENABLE_ROSPEC cut short",
         [] {
             auto bytes = EncodeMessage(M(msg::EnableROSpec).Set("ROSpecID", 1), 77);
             // The full message is 14 bytes: a 10-byte header and a 4-byte ROSpecID. Twelve bytes
             // leave half the id.
             bytes.resize(12);
             // Byte 5 is the low byte of the length field. It has to agree with the shortened
             // size, or the endpoint would wait for two more bytes instead of reporting the error.
             bytes[5] = 12;
             return bytes;
         }(),
         msg::EnableROSpecResponse, status::MFieldError},
        {"ADD_ROSPEC without its ROSpec", EncodeMessage(M(msg::AddROSpec), 77),
         msg::AddROSpecResponse, status::MMissingParameter},
        {"an AccessSpec where the ROSpec is required",
         EncodeMessage(M(msg::AddROSpec).Add(samples::ReadAccessSpec(1, 2, 0, 1)), 77),
         msg::AddROSpecResponse, status::MMissingParameter},
        {"a ROSpec with antenna 9",
         EncodeMessage(
             M(msg::AddROSpec).Add(MakeROSpec(3, StartTrigger::Null, {Duration({9}, 10)})), 77),
         msg::AddROSpecResponse, status::MParameterError},
        {"a ROSpec with an RF survey",
         [] {
             Element rospec = MakeROSpec(3, StartTrigger::Null, {Duration({1}, 10)});
             Element survey(par::RFSurveySpec);
             survey.Add(Element(par::RFSurveySpecStopTrigger));
             // Takes the boundary and the AISpec from a valid ROSpec, so that the survey is the
             // part to object to. The refusal agrees with the CanDoRFSurvey of 0 in the
             // capabilities.
             Element with(par::ROSpec);
             with.Set("ROSpecID", 3)
                 .Add(*rospec.Find(par::ROBoundarySpec))
                 .Add(*rospec.Find(par::AISpec))
                 .Add(survey);
             return EncodeMessage(M(msg::AddROSpec).Add(with), 77);
         }(),
         msg::AddROSpecResponse, status::MParameterError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answers = SendBytes(c.bytes);
        ASSERT_EQ(answers.size(), 1U);
        EXPECT_EQ(answers[0].type(), c.answer);
        EXPECT_EQ(ids[0], 77U);
        EXPECT_EQ(StatusOf(answers[0]), c.status);
        // All cases share one connection, so each also shows that the one before left the stream
        // usable.
        EXPECT_FALSE(endpoint->closing());
    }

    // A length that cannot be trusted ends the connection after an ERROR_MESSAGE.
    const auto answers = SendBytes(velmora::testing::FromHex("043E7FFFFFFF0000004D"));
    // Without a usable length the start of the next message cannot be found, so unlike the cases
    // above there is no way to carry on.
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].type(), msg::ErrorMessage);
    EXPECT_TRUE(endpoint->closing());
    // `closing` is a request to whoever owns the connection; the endpoint is closed by this call.
    endpoint->Close();
    Connect();  // the next client is served from a clean stream
    EXPECT_EQ(StatusOf(Transact(M(msg::GetROSpecs), msg::GetROSpecsResponse)), status::Success);

    // CLOSE_CONNECTION is answered, then the connection ends.
    EXPECT_EQ(StatusOf(Transact(M(msg::CloseConnection), msg::CloseConnectionResponse)),
              status::Success);
    EXPECT_TRUE(endpoint->closing());
}

// Needs no Connect: the refusal is made by a static function from the clock alone, so turning a
// client away does not touch an endpoint that is serving another.
TEST_F(EndpointTest, ASecondClientIsTurnedAway) {
    const Decoded refusal = DecodeMessage(Endpoint::Refusal(clock));
    ASSERT_TRUE(refusal.message);
    const Element* event =
        refusal.message->Find(par::ReaderEventNotificationData)->Find(par::ConnectionAttemptEvent);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Get("Status"), connection::FailedClientInitiatedConnectionExists);
}

// Checks both sides of the retry pause: an endpoint that gave up would make too few rounds, one
// that retried at once too many.
TEST_F(EndpointTest, AFailingReaderIsReportedAndRetriedWithoutSpinning) {
    Connect();
    ASSERT_EQ(
        StatusOf(Transact(EnableEvents({event::ReaderException}), msg::SetReaderConfigResponse)),
        status::Success);
    reader.fail_rounds = true;
    // With no stop trigger the ROSpec stays active through the failures, so the endpoint has a
    // reason to keep trying.
    AddROSpec(MakeROSpec(1, StartTrigger::Immediate, {samples::AISpec({1}, 0, 0)}));
    Enable(1);
    const auto messages = Run(1000);
    // One round per retry pause (each round takes 20 ms, then 100 ms of rest).
    EXPECT_LE(reader.rounds.size(), 1000U / Endpoint::kRetryAfterMs + 1);
    // With a pause of 100 ms, attempts start every 120 ms: 0, 120 and so on up to 960, nine in
    // all. The bounds work out to 8 and 11. Failed rounds are counted in `rounds` too.
    EXPECT_GE(reader.rounds.size(), 1000U / (Endpoint::kRetryAfterMs + 20));
    const auto events = OfType(messages, msg::ReaderEventNotification);
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events[0].Find(par::ReaderEventNotificationData)->Find(par::ReaderExceptionEvent),
              nullptr);
}

}  // namespace
}  // namespace velmora::llrp::testing

namespace velmora::llrp::testing {
namespace {

// The one client slot: a client that sends no message after connecting, or begins a message
// and does not end it, is to be dropped once its deadline passes; one that keeps sending
// whole messages keeps the slot however long it then stays quiet.
TEST_F(EndpointTest, AClientThatHoldsTheSlotWithoutSendingIsOverdue) {
    Connect();
    EXPECT_EQ(endpoint->WaitMs(60000), Endpoint::kFirstMessageMs);
    clock.ms += Endpoint::kFirstMessageMs - 1;
    EXPECT_EQ(endpoint->Overdue(), "");
    clock.ms += 1;
    EXPECT_EQ(endpoint->Overdue(), "sent no message within 30 s of connecting");

    Connect();
    const std::vector<std::uint8_t> request = EncodeMessage(Element::Message(msg::GetROSpecs), 7);
    // Three header bytes, then nothing: ten seconds from the first byte.
    SendBytes({request.begin(), request.begin() + 3});
    EXPECT_EQ(endpoint->WaitMs(60000), Endpoint::kWholeMessageMs);
    clock.ms += Endpoint::kWholeMessageMs - 1;
    SendBytes({request.begin() + 3, request.end() - 1});  // more, but not the whole
    EXPECT_EQ(endpoint->Overdue(), "");
    clock.ms += 1;
    EXPECT_EQ(endpoint->Overdue(), "sent " + std::to_string(request.size() - 1) +
                                       " bytes of a message and not the rest within 10 s");

    Connect();
    SendBytes({request.begin(), request.begin() + 3});
    clock.ms += 5000;
    const auto answers = SendBytes({request.begin() + 3, request.end()});
    EXPECT_EQ(OfType(answers, msg::GetROSpecsResponse).size(), 1u);
    clock.ms += 10 * Endpoint::kFirstMessageMs;  // quiet after a whole message: fine
    EXPECT_EQ(endpoint->Overdue(), "");
    EXPECT_EQ(endpoint->WaitMs(60000), 60000u);
}

}  // namespace
}  // namespace velmora::llrp::testing

namespace velmora::llrp::testing {
namespace {

// A client slow to take its messages: past kMaxBacklog waiting ones no report is made; the
// reads wait in the report buffer, one entry per tag, and go in one report once the client has
// caught up. The connection stays.
TEST_F(EndpointTest, ASlowClientsReadsWaitInTheReportBuffer) {
    Connect();
    AddROSpec(MakeROSpec(1, StartTrigger::Immediate, {samples::AISpec({1}, 0, 0)},
                         samples::ReportSpec(2, 1)));
    Enable(1);  // an immediate ROSpec reporting every read
    endpoint->SetBacklog(Endpoint::kMaxBacklog);
    EXPECT_TRUE(OfType(Run(500), msg::ROAccessReport).empty());
    EXPECT_GT(reader.rounds.size(), 10u);
    endpoint->SetBacklog(Endpoint::kMaxBacklog - 1);
    const auto reports = OfType(Run(1), msg::ROAccessReport);
    ASSERT_FALSE(reports.empty());
    const auto tags = reports.front().All(par::TagReportData);
    std::size_t on_first = 0;  // the tags antenna 1 sees
    for (const FakeTag& tag : reader.tags)
        on_first += std::count(tag.antennas.begin(), tag.antennas.end(), 1);
    EXPECT_EQ(tags.size(), on_first) << "each tag once, its reads merged";
    // Caught up, every read is a report of its own again.
    endpoint->SetBacklog(0);
    EXPECT_GE(OfType(Run(100), msg::ROAccessReport).size(), on_first);
}

// A buffer that fills says so (ReportBufferLevelWarningEvent, when the client asked for the
// event) and says once that reads were lost (ReportBufferOverflowErrorEvent).
TEST_F(EndpointTest, AFillingReportBufferWarnsAndTellsOfAnOverflow) {
    Connect();
    reader.tags.clear();
    for (std::uint32_t i = 0; i < ReportBuffer::kMaxEntries + 50; ++i) {
        FakeTag tag;
        tag.epc = {0x30,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   static_cast<std::uint8_t>(i >> 16),
                   static_cast<std::uint8_t>(i >> 8),
                   static_cast<std::uint8_t>(i)};
        reader.tags.push_back(tag);
    }
    Transact(EnableEvents({event::ReportBufferFillWarning}), msg::SetReaderConfigResponse);
    AddROSpec(MakeROSpec(1, StartTrigger::Immediate, {samples::AISpec({1}, 0, 0)},
                         samples::ReportSpec(2, 1)));
    endpoint->SetBacklog(Endpoint::kMaxBacklog);
    Enable(1);
    const auto events = OfType(Run(200), msg::ReaderEventNotification);
    std::size_t warnings = 0, overflows = 0;
    for (const Element& message : events) {
        const Element* data = message.Find(par::ReaderEventNotificationData);
        if (const Element* warning = data->Find(par::ReportBufferLevelWarningEvent)) {
            ++warnings;
            EXPECT_EQ(warning->Get("ReportBufferPercentageFull"), 100u);
        }
        if (data->Find(par::ReportBufferOverflowErrorEvent)) ++overflows;
    }
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(overflows, 1u) << "once, however many rounds overflow";
    endpoint->SetBacklog(0);
    const auto reports = OfType(Run(1), msg::ROAccessReport);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().All(par::TagReportData).size(), ReportBuffer::kMaxEntries);
}

}  // namespace
}  // namespace velmora::llrp::testing
