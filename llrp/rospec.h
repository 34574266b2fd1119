// A ROSpec (reader operation) as the endpoint runs it: checked once when added, then kept
// as a plan (triggers, AISpecs with their antennas and stop triggers) beside the ROSpec
// as the client sent it, which GET_ROSPECS gives back with its current state.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "codecs/llrp/element.h"
#include "codecs/llrp/protocol.h"
#include "llrp/reader_port.h"

namespace velmora::llrp {

struct AISpecPlan {
    std::vector<std::uint16_t> antennas;  // resolved: antenna id 0 stands for all of them
    AIStopTrigger stop = AIStopTrigger::Null;
    std::uint32_t duration_ms = 0;
    TagObservation observation = TagObservation::UponSeeingNTagsOrTimeout;
    std::uint16_t tags = 0;        // NumberOfTags
    std::uint16_t attempts = 0;    // NumberOfAttempts
    std::uint16_t quiet_ms = 0;    // T
    std::uint32_t timeout_ms = 0;  // 0: none
    std::uint16_t inventory_spec_id = 0;
    std::vector<Element> antenna_configurations;  // of the InventoryParameterSpec

    // The AntennaConfiguration for `antenna` inside this AISpec, if it has one.
    const Element* ConfigurationFor(std::uint16_t antenna) const;
};

struct ROSpecPlan {
    Element added{par::ROSpec};  // as the client sent it
    std::uint32_t id = 0;
    ROSpecState state = ROSpecState::Disabled;
    StartTrigger start = StartTrigger::Null;
    std::uint32_t offset_ms = 0;
    std::uint32_t period_ms = 0;
    std::optional<std::uint64_t> first_start_utc_us;  // PeriodicTriggerValue's UTCTimestamp
    ROStopTrigger stop = ROStopTrigger::Null;
    std::uint32_t duration_ms = 0;
    std::vector<AISpecPlan> aispecs;
    std::optional<Element> report_spec;

    // The ROSpec with its CurrentState as it is now.
    Element Current() const;
};

// A ROSpec from ADD_ROSPEC, or the LLRPStatus that says what is wrong with it.
std::variant<ROSpecPlan, Element> PlanROSpec(const Element& given, const ReaderFacts& facts);

}  // namespace velmora::llrp
