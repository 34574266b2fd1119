/*
 * Checks a ROSpec against what the reader can do and translates it into a plan of plain values.
 * PlanROSpec tests the ROSpec's own fields, then hands its triggers to PlanStart and PlanStop and
 * each AISpec to PlanAISpec, which in turn uses PlanAIStop. The first problem found ends the work
 * and travels back up as a status element in place of the plan, so a half-filled plan does not
 * reach the caller. ConfigurationFor and Current answer questions on a finished plan.
 */
#include "llrp/rospec.h"

#include <optional>

#include "codecs/llrp/status.h"
#include "llrp/capabilities.h"
#include "llrp/reader_config.h"

namespace velmora::llrp {
namespace {

using Path = std::vector<std::uint16_t>;

// The AISpec's stop trigger into the plan; the refusal when it cannot be met.
std::optional<Element> PlanAIStop(const Element& stop, AISpecPlan& plan) {
    // The path names the nesting from the ROSpec down to the faulty parameter and goes into the
    // refusal.
    const Path stop_path = {par::ROSpec, par::AISpec, par::AISpecStopTrigger};
    switch (stop.Get("AISpecStopTriggerType")) {
        case 0:
            plan.stop = AIStopTrigger::Null;
            break;
        case 1:
            plan.stop = AIStopTrigger::Duration;
            plan.duration_ms = static_cast<std::uint32_t>(stop.Get("DurationTrigger"));
            // A duration of 0 ms is refused here, so a plan with the Duration trigger has a
            // positive duration_ms.
            if (plan.duration_ms == 0)
                return FieldFault("a duration trigger needs a duration above 0 ms", stop_path,
                                  "DurationTrigger");
            break;
        case 2:
            // The type is a known one that the hardware cannot serve, so it gets its own status,
            // unlike the unknown values in the default branch.
            return FieldFault("this reader has no GPI ports", stop_path, "AISpecStopTriggerType",
                              status::AInvalid);
        case 3: {
            const Element* observation = stop.Find(par::TagObservationTrigger);
            // The subparameter is optional in general but required by this trigger type, so its
            // absence has to be caught here, before the reads below.
            if (observation == nullptr) {
                auto path = stop_path;
                path.push_back(par::TagObservationTrigger);
                return ParameterStatus(
                    "a Tag_Observation stop trigger needs its TagObservationTrigger", path,
                    status::PMissingParameter);
            }
            plan.stop = AIStopTrigger::TagObservation;
            auto path = stop_path;
            path.push_back(par::TagObservationTrigger);
            // The range check must come before the cast: a value above 2 would otherwise become a
            // TagObservation outside the accepted range.
            if (observation->Get("TriggerType") > 2)
                return FieldFault("TriggerType must be 0 to 2", path, "TriggerType");
            plan.observation = static_cast<TagObservation>(observation->Get("TriggerType"));
            plan.tags = static_cast<std::uint16_t>(observation->Get("NumberOfTags"));
            plan.attempts = static_cast<std::uint16_t>(observation->Get("NumberOfAttempts"));
            plan.quiet_ms = static_cast<std::uint16_t>(observation->Get("T"));
            plan.timeout_ms = static_cast<std::uint32_t>(observation->Get("Timeout"));
            break;
        }
        default:
            return FieldFault("AISpecStopTriggerType must be 0 to 3", stop_path,
                              "AISpecStopTriggerType");
    }
    return std::nullopt;
}

// Returns either the plan for one AISpec or the refusal. The stop trigger and the first
// InventoryParameterSpec are dereferenced without a test, so the caller must pass an element that
// has both.
std::variant<AISpecPlan, Element> PlanAISpec(const Element& aispec, const ReaderFacts& facts) {
    AISpecPlan plan;
    const Path here = {par::ROSpec, par::AISpec};
    const auto& ids = aispec.Words("AntennaIDs");
    if (ids.empty())
        return FieldFault("an AISpec needs at least one antenna id", here, "AntennaIDs");
    for (const std::uint32_t id : ids) {
        // Checking against the antenna count first also keeps the narrowing to 16 bits below from
        // changing an id.
        if (id > facts.antennas) {
            return FieldFault(
                "this reader has antennas 1 to " + std::to_string(facts.antennas) + " (0 for all)",
                here, "AntennaIDs");
        }
        // Id 0 replaces whatever was collected so far, so no antenna is listed twice because of
        // it, and it ends the loop. With 4 antennas, the ids 2, 0 become 1, 2, 3, 4. Without a 0,
        // the antennas keep the client's order and any repeats.
        if (id == 0) {
            plan.antennas.clear();
            for (std::uint16_t antenna = 1; antenna <= facts.antennas; ++antenna)
                plan.antennas.push_back(antenna);
            break;
        }
        plan.antennas.push_back(static_cast<std::uint16_t>(id));
    }

    // An engaged optional means refusal here, and an empty one means that the plan was filled in.
    if (auto refused = PlanAIStop(*aispec.Find(par::AISpecStopTrigger), plan))
        return std::move(*refused);

    const auto inventories = aispec.All(par::InventoryParameterSpec);
    // The plan has room for a single inventory_spec_id, so a second InventoryParameterSpec is
    // refused instead of being silently ignored.
    if (inventories.size() > 1) {
        return ParameterStatus("this reader takes one InventoryParameterSpec per AISpec",
                               {par::ROSpec, par::AISpec}, status::POverflowParameter);
    }
    const Element& inventory = *inventories.front();
    const Path inventory_path = {par::ROSpec, par::AISpec, par::InventoryParameterSpec};
    if (inventory.Get("ProtocolID") != kProtocolC1G2) {
        return FieldFault("this reader speaks EPCglobal Class 1 Gen 2 (ProtocolID 1) only",
                          inventory_path, "ProtocolID", status::AInvalid);
    }
    plan.inventory_spec_id = static_cast<std::uint16_t>(inventory.Get("InventoryParameterSpecID"));
    for (const Element* configuration : inventory.All(par::AntennaConfiguration)) {
        if (auto refused = CheckAntennaConfiguration(facts, *configuration, inventory_path))
            return std::move(*refused);
        // The configuration is copied into the plan, so the plan does not depend on the lifetime
        // of the client's element. Client order is kept, and ConfigurationFor relies on it.
        plan.antenna_configurations.push_back(*configuration);
    }
    return plan;
}

// The ROSpec's start trigger into the plan; the refusal when it cannot be met.
std::optional<Element> PlanStart(const Element& start, ROSpecPlan& plan) {
    const Path start_path = {par::ROSpec, par::ROBoundarySpec, par::ROSpecStartTrigger};
    switch (start.Get("ROSpecStartTriggerType")) {
        case 0:
            plan.start = StartTrigger::Null;
            break;
        case 1:
            plan.start = StartTrigger::Immediate;
            break;
        case 2: {
            const Element* periodic = start.Find(par::PeriodicTriggerValue);
            // As with the tag observation trigger, the value parameter becomes mandatory through
            // the chosen type.
            if (periodic == nullptr) {
                auto path = start_path;
                path.push_back(par::PeriodicTriggerValue);
                return ParameterStatus("a periodic start trigger needs its PeriodicTriggerValue",
                                       path, status::PMissingParameter);
            }
            plan.start = StartTrigger::Periodic;
            plan.offset_ms = static_cast<std::uint32_t>(periodic->Get("Offset"));
            plan.period_ms = static_cast<std::uint32_t>(periodic->Get("Period"));
            // Without a UTCTimestamp the optional stays empty, which keeps "no start time given"
            // apart from a given time of 0.
            if (const Element* utc = periodic->Find(par::UTCTimestamp))
                plan.first_start_utc_us = utc->Get("Microseconds");
            break;
        }
        case 3:
            return FieldFault("this reader has no GPI ports", start_path, "ROSpecStartTriggerType",
                              status::AInvalid);
        default:
            return FieldFault("ROSpecStartTriggerType must be 0 to 3", start_path,
                              "ROSpecStartTriggerType");
    }
    return std::nullopt;
}

// The ROSpec's stop trigger into the plan; the refusal when it cannot be met.
std::optional<Element> PlanStop(const Element& stop, ROSpecPlan& plan) {
    const Path stop_path = {par::ROSpec, par::ROBoundarySpec, par::ROSpecStopTrigger};
    switch (stop.Get("ROSpecStopTriggerType")) {
        case 0:
            plan.stop = ROStopTrigger::Null;
            break;
        case 1:
            plan.stop = ROStopTrigger::Duration;
            plan.duration_ms = static_cast<std::uint32_t>(stop.Get("DurationTriggerValue"));
            // The same rule as for an AISpec: a plan that stops by duration has one above 0 ms.
            if (plan.duration_ms == 0) {
                return FieldFault("a duration trigger needs a duration above 0 ms", stop_path,
                                  "DurationTriggerValue");
            }
            break;
        case 2:
            return FieldFault("this reader has no GPI ports", stop_path, "ROSpecStopTriggerType",
                              status::AInvalid);
        default:
            return FieldFault("ROSpecStopTriggerType must be 0 to 2", stop_path,
                              "ROSpecStopTriggerType");
    }
    return std::nullopt;
}

}  // namespace

// The first match in client order wins, and AntennaID 0 matches any antenna. With configurations
// for 0 and then 2, antenna 2 gets the first one. The pointer refers into antenna_configurations
// and is valid as long as that vector is left unchanged.
const Element* AISpecPlan::ConfigurationFor(std::uint16_t antenna) const {
    for (const Element& configuration : antenna_configurations) {
        const std::uint64_t id = configuration.Get("AntennaID");
        if (id == 0 || id == antenna) return &configuration;
    }
    return nullptr;
}

// Works on a copy, so the stored ROSpec stays as the client sent it and the live state is kept in
// one place, the state field.
Element ROSpecPlan::Current() const {
    Element current = added;
    current.Set("CurrentState", static_cast<std::uint8_t>(state));
    return current;
}

std::variant<ROSpecPlan, Element> PlanROSpec(const Element& given, const ReaderFacts& facts) {
    ROSpecPlan plan;
    plan.added = given;
    plan.id = static_cast<std::uint32_t>(given.Get("ROSpecID"));
    const Path here = {par::ROSpec};
    // Id 0 must not be stored: requests use it to address all ROSpecs, so such a ROSpec could not
    // be addressed by itself.
    if (plan.id == 0)
        return FieldFault("ROSpecID 0 is reserved (it means all ROSpecs)", here, "ROSpecID",
                          status::AInvalid);
    // The plan's state starts as Disabled by default, so a ROSpec that claims another state would
    // disagree with it from the start.
    if (given.Get("CurrentState") != static_cast<std::uint8_t>(ROSpecState::Disabled)) {
        return FieldFault("a ROSpec is added in the Disabled state", here, "CurrentState",
                          status::AInvalid);
    }
    if (given.Get("Priority") > 0) {
        return FieldFault("this reader has one priority level, 0", here, "Priority");
    }

    const Element& boundary = *given.Find(par::ROBoundarySpec);
    if (auto refused = PlanStart(*boundary.Find(par::ROSpecStartTrigger), plan))
        return std::move(*refused);
    if (auto refused = PlanStop(*boundary.Find(par::ROSpecStopTrigger), plan))
        return std::move(*refused);

    // The loop below looks at AISpecs alone, so without this test a survey would be accepted and
    // then skipped without a word.
    if (given.Find(par::RFSurveySpec) != nullptr) {
        return ParameterStatus("this reader cannot do RF surveys", {par::ROSpec, par::RFSurveySpec},
                               status::PUnsupportedParameter);
    }
    const auto aispecs = given.All(par::AISpec);
    // The count is tested before any AISpec is planned, which bounds the work for one ROSpec.
    if (aispecs.size() > kMaxSpecsPerROSpec) {
        return ParameterStatus(
            "at most " + std::to_string(kMaxSpecsPerROSpec) + " AISpecs per ROSpec", here,
            status::POverflowParameter);
    }
    for (const Element* aispec : aispecs) {
        auto planned = PlanAISpec(*aispec, facts);
        // Once this test has passed, the variant holds an AISpecPlan, so the std::get below cannot
        // throw.
        if (auto* refused = std::get_if<Element>(&planned)) return std::move(*refused);
        plan.aispecs.push_back(std::move(std::get<AISpecPlan>(planned)));
    }
    // The report spec is optional; without one, report_spec stays empty.
    if (const Element* report = given.Find(par::ROReportSpec)) {
        if (auto refused = CheckReportSpec(*report, here)) return std::move(*refused);
        plan.report_spec = *report;
    }
    return plan;
}

}  // namespace velmora::llrp
