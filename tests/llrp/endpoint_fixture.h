// An LLRP endpoint in front of the fake reader, driven as a client would: requests in,
// answers and reports out, time on the fake clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "llrp/endpoint.h"
#include "tests/llrp/fake_reader.h"

namespace velmora::llrp::testing {

class EndpointTest : public ::testing::Test {
  protected:
    EndpointTest();

    void Connect();
    // Sends `request` and returns the one answer of `response` type, checking that it
    // carries the request's message id.
    Element Transact(const Element& request, std::uint16_t response);
    // The StatusCode of a response's LLRPStatus.
    static std::uint64_t StatusOf(const Element& response);
    // Sends raw bytes; returns what came back.
    std::vector<Element> SendBytes(const std::vector<std::uint8_t>& bytes);
    // Runs the endpoint for `ms` of fake time; returns the messages it sent.
    std::vector<Element> Run(std::uint64_t ms);
    std::vector<Element> Output();
    // The messages of one type among `messages`.
    static std::vector<Element> OfType(const std::vector<Element>& messages, std::uint16_t type);
    // Every TagReportData in the RO_ACCESS_REPORTs among `messages`.
    static std::vector<Element> TagData(const std::vector<Element>& messages);
    static std::vector<std::uint8_t> EpcOf(const Element& tag_report_data);

    void AddROSpec(const Element& rospec);
    void Enable(std::uint32_t id);

    FakeClock clock;
    FakeReader reader{clock};
    std::unique_ptr<Endpoint> endpoint;
    std::uint32_t next_id = 100;
    std::vector<std::uint32_t> ids;  // of the messages that came back
};

}  // namespace velmora::llrp::testing
