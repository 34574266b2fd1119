/*
 * Drives an LLRP endpoint by handing it encoded bytes and decoding whatever it queues in return.
 * Requests pass through SendBytes and Receive, and replies come back through Output, which drains
 * the queue and refills `ids` in step with the messages. Run alternates the endpoint's work with
 * jumps of the fake clock, so no real time passes. Connect has to come first, because it creates
 * the endpoint the other helpers dereference.
 */
#include "tests/llrp/endpoint_fixture.h"

namespace velmora::llrp::testing {

EndpointTest::EndpointTest() {
    const auto epc = [](std::uint8_t last) {
        return std::vector<std::uint8_t>{0xE2, 0x00, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, last};
    };
    for (std::uint8_t i = 1; i <= 3; ++i) {
        FakeTag tag;
        tag.epc = epc(i);
        tag.rssi_dbm = -50 - i;
        tag.antennas = {1, 2};
        // The last TID word repeats the tag's number, so a read result can be matched to its tag.
        tag.banks[2] = {0xE280, 0x1160, 0x2000, 0x0000, 0x0000, static_cast<std::uint16_t>(i)};
        reader.tags.push_back(tag);
    }
    // Antennas 1 and 2 see tags 1 and 2; tag 3 answers on antenna 3 alone.
    reader.tags[2].antennas = {3};
}

void EndpointTest::Connect() {
    // An existing endpoint is reused, so a second Connect after Close keeps its configuration and
    // specs.
    if (!endpoint) endpoint = std::make_unique<Endpoint>(reader, clock);
    endpoint->Open();
    const auto greeting = Output();
    ASSERT_EQ(greeting.size(), 1U);
    const Element* data = greeting[0].Find(par::ReaderEventNotificationData);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->Find(par::ConnectionAttemptEvent), nullptr);
    EXPECT_EQ(data->Find(par::ConnectionAttemptEvent)->Get("Status"), connection::Success);
}

std::vector<Element> EndpointTest::Output() {
    std::vector<Element> messages;
    // `ids` describes the latest drain alone; a message that fails to decode enters neither list,
    // so indexes stay paired.
    ids.clear();
    for (const auto& bytes : endpoint->TakeOutput()) {
        const Decoded decoded = DecodeMessage(bytes);
        EXPECT_FALSE(decoded.problem) << decoded.problem.description;
        if (decoded.message) {
            messages.push_back(*decoded.message);
            ids.push_back(decoded.header.id);
        }
    }
    return messages;
}

std::vector<Element> EndpointTest::SendBytes(const std::vector<std::uint8_t>& bytes) {
    endpoint->Receive(bytes);
    return Output();
}

// Returns the first answer of the wanted type and drops the other messages of that drain, such as
// events. Use SendBytes when those matter.
Element EndpointTest::Transact(const Element& request, std::uint16_t response) {
    const std::uint32_t id = ++next_id;
    const auto answers = SendBytes(EncodeMessage(request, id));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].type() == response) {
            EXPECT_EQ(ids[i], id) << "the answer echoes the request's message id";
            return answers[i];
        }
    }
    ADD_FAILURE() << "no " << FindMessage(response)->name << " to " << request.name();
    return Element::Message(response);
}

std::uint64_t EndpointTest::StatusOf(const Element& response) {
    const Element* status = response.Find(par::LLRPStatus);
    // 0xFFFF marks a response without LLRPStatus, so a comparison with Success fails instead of
    // dereferencing null.
    return status == nullptr ? 0xFFFF : status->Get("StatusCode");
}

std::vector<Element> EndpointTest::Run(std::uint64_t ms) {
    std::vector<Element> messages;
    const std::uint64_t until = clock.ms + ms;
    while (clock.ms < until) {
        endpoint->Work();
        for (Element& message : Output())
            messages.push_back(std::move(message));
        const std::uint64_t wait = endpoint->WaitMs(until - clock.ms);
        clock.ms += wait;  // a round moves the clock by itself
    }
    // Work due exactly at the deadline, such as a periodic start, is done here, since the loop has
    // already ended.
    endpoint->Work();
    for (Element& message : Output())
        messages.push_back(std::move(message));
    return messages;
}

std::vector<Element> EndpointTest::OfType(const std::vector<Element>& messages,
                                          std::uint16_t type) {
    std::vector<Element> found;
    for (const Element& message : messages) {
        if (message.type() == type) found.push_back(message);
    }
    return found;
}

std::vector<Element> EndpointTest::TagData(const std::vector<Element>& messages) {
    std::vector<Element> found;
    for (const Element& report : OfType(messages, msg::ROAccessReport)) {
        // The pointers lead into `report`, so the elements are copied out.
        for (const Element* data : report.All(par::TagReportData))
            found.push_back(*data);
    }
    return found;
}

// The element must hold EPC96 or EPCData; the second is dereferenced unchecked.
std::vector<std::uint8_t> EndpointTest::EpcOf(const Element& data) {
    if (const Element* epc = data.Find(par::EPC96)) return epc->Bytes("EPC");
    return data.Find(par::EPCData)->Bytes("EPC");
}

void EndpointTest::AddROSpec(const Element& rospec) {
    EXPECT_EQ(
        StatusOf(Transact(Element::Message(msg::AddROSpec).Add(rospec), msg::AddROSpecResponse)),
        status::Success);
}

void EndpointTest::Enable(std::uint32_t id) {
    EXPECT_EQ(StatusOf(Transact(Element::Message(msg::EnableROSpec).Set("ROSpecID", id),
                                msg::EnableROSpecResponse)),
              status::Success);
}

}  // namespace velmora::llrp::testing
