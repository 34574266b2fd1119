/*
 * Checks an AccessSpec a client adds and carries out its operations on tags. PlanAccessSpec either
 * returns a plan that keeps a copy of the given element or the status element that says what was
 * refused. For a plan, Applies decides by state, antenna and ROSpec, Matches compares the tag with
 * the target patterns, and Run performs the operations through the ReaderPort and returns their
 * results. Matches and Run do not repeat the checks, so they count on a plan that passed
 * PlanAccessSpec.
 */
#include "llrp/access_spec.h"

#include "codecs/llrp/protocol.h"
#include "codecs/llrp/status.h"
#include "llrp/capabilities.h"

namespace velmora::llrp {
namespace {

using Path = std::vector<std::uint16_t>;

// The tag's EPC bank as far as an inventory shows it: StoredCRC (not reported: zero), PC, EPC.
std::vector<std::uint8_t> EpcBank(const TagRead& tag) {
    // The two zero bytes keep the bank's bit addresses right: PC starts at bit 16 and the EPC at
    // bit 32, so a target's Pointer can be used as it stands.
    std::vector<std::uint8_t> bank = {0, 0, static_cast<std::uint8_t>(tag.pc >> 8),
                                      static_cast<std::uint8_t>(tag.pc)};
    bank.insert(bank.end(), tag.epc.begin(), tag.epc.end());
    return bank;
}

// Bit 0 is the top bit of the first byte; index 10 is byte 1 shifted right by 5. An index past the
// end reads as 0, so a mask that reaches beyond a short EPC compares against zeros.
bool Bit(const std::vector<std::uint8_t>& bytes, std::size_t index) {
    return index / 8 < bytes.size() && ((bytes[index / 8] >> (7 - index % 8)) & 1U) != 0;
}

// C1G2TargetTag: the bits of the bank from Pointer on, under TagMask, equal TagData
// (Match 1) or differ from it (Match 0). An empty mask matches every tag.
bool TargetMatches(const Element& target, const TagRead& tag) {
    const std::size_t mask_bits = target.Get("TagMask");
    if (mask_bits == 0) return true;
    const auto bank = EpcBank(tag);
    const std::size_t pointer = target.Get("Pointer");
    const auto& mask = target.Bytes("TagMask");
    const auto& data = target.Bytes("TagData");
    bool equal = true;
    for (std::size_t i = 0; i < mask_bits && equal; ++i) {
        // Only positions whose mask bit is 1 are compared. With Pointer 32, mask F0 and data 30,
        // an EPC starting with 3A is equal, because its low four bits are not looked at.
        if (Bit(mask, i) && Bit(bank, pointer + i) != Bit(data, i)) equal = false;
    }
    return equal == target.Flag("Match");
}

// A read does not tell overrun, locked memory and low power apart: they all fall to the default
// and come back as 1.
std::uint8_t ReadResult(TagOutcome outcome) {
    switch (outcome) {
        case TagOutcome::Success:
            return 0;
        case TagOutcome::NoResponse:
            return 2;
        case TagOutcome::ReaderError:
            return 3;
        default:
            return 1;  // Nonspecific_Tag_Error
    }
}

// Each operation has its own result numbering, so the same outcome differs between these
// functions: NoResponse is 5 for a write, 2 for a read, 4 for a kill and 3 for a lock.
std::uint8_t WriteResult(TagOutcome outcome) {
    switch (outcome) {
        case TagOutcome::Success:
            return 0;
        case TagOutcome::MemoryOverrun:
            return 1;
        case TagOutcome::MemoryLocked:
            return 2;
        case TagOutcome::InsufficientPower:
            return 3;
        case TagOutcome::NoResponse:
            return 5;
        case TagOutcome::ReaderError:
            return 6;
        default:
            return 4;
    }
}

// The zero password has its own code here because Run produces that outcome itself, without a call
// to the reader.
std::uint8_t KillResult(TagOutcome outcome) {
    switch (outcome) {
        case TagOutcome::Success:
            return 0;
        case TagOutcome::ZeroKillPassword:
            return 1;
        case TagOutcome::InsufficientPower:
            return 2;
        case TagOutcome::NoResponse:
            return 4;
        case TagOutcome::ReaderError:
            return 5;
        default:
            return 3;
    }
}

// Overrun and locked memory have no lock code of their own and fall to the default, 2.
std::uint8_t LockResult(TagOutcome outcome) {
    switch (outcome) {
        case TagOutcome::Success:
            return 0;
        case TagOutcome::InsufficientPower:
            return 1;
        case TagOutcome::NoResponse:
            return 3;
        case TagOutcome::ReaderError:
            return 4;
        default:
            return 2;
    }
}

}  // namespace

// An antenna or ROSpec of 0 in the plan stands for any, so a plan with antenna 0 and ROSpec 7
// applies on every antenna, but only while ROSpec 7 is the one asked about.
bool AccessSpecPlan::Applies(std::uint16_t antenna_id, std::uint32_t rospec_id) const {
    return enabled && (antenna == 0 || antenna == antenna_id) &&
           (rospec == 0 || rospec == rospec_id);
}

bool AccessSpecPlan::Matches(const TagRead& tag) const {
    // Both lookups are dereferenced at once, so the kept element must hold an AccessCommand with a
    // C1G2TagSpec inside it.
    const Element& tag_spec = *added.Find(par::AccessCommand)->Find(par::C1G2TagSpec);
    // The targets are joined by AND: one that fails rules the tag out, and a tag spec without
    // targets takes every tag.
    for (const Element* target : tag_spec.All(par::C1G2TargetTag)) {
        if (!TargetMatches(*target, tag)) return false;
    }
    return true;
}

// Gives one result per operation tried, in the order of the command's children. With Read, Write
// and Lock where the Write fails, the list holds two results: the successful Read and the failed
// Write.
std::vector<Element> AccessSpecPlan::Run(ReaderPort& reader, const TagRead& tag) const {
    std::vector<Element> results;
    for (const Element& op : added.Find(par::AccessCommand)->children()) {
        // The tag spec is a child of the same command as the operations, but it is a pattern and
        // yields no result.
        if (op.type() == par::C1G2TagSpec) continue;
        const auto op_id = op.Get("OpSpecID");
        // The target is built anew for each operation, so an access password from one never
        // carries over to the next; it stays 0 for a kill, whose password is passed separately.
        TagTarget target{tag.epc, tag.antenna, 0};
        TagOutcome outcome = TagOutcome::Success;
        switch (op.type()) {
            case par::C1G2Read: {
                target.password = static_cast<std::uint32_t>(op.Get("AccessPassword"));
                std::vector<std::uint16_t> words;
                outcome = reader.Read(target, static_cast<std::uint8_t>(op.Get("MB")),
                                      static_cast<std::uint16_t>(op.Get("WordPointer")),
                                      static_cast<std::uint16_t>(op.Get("WordCount")), words);
                Element result(par::C1G2ReadOpSpecResult);
                result.Set("Result", ReadResult(outcome)).Set("OpSpecID", op_id);
                // ReadData is set only after success; a failed read reports just its code and
                // OpSpecID.
                if (outcome == TagOutcome::Success)
                    result.SetWords("ReadData", {words.begin(), words.end()});
                results.push_back(std::move(result));
                break;
            }
            case par::C1G2Write: {
                target.password = static_cast<std::uint32_t>(op.Get("AccessPassword"));
                const auto& data = op.Words("WriteData");
                const std::vector<std::uint16_t> words(data.begin(), data.end());
                outcome = reader.Write(target, static_cast<std::uint8_t>(op.Get("MB")),
                                       static_cast<std::uint16_t>(op.Get("WordPointer")), words);
                // The word count is all or nothing: a failed write reports 0, whatever the tag may
                // have taken before the failure.
                results.push_back(
                    Element(par::C1G2WriteOpSpecResult)
                        .Set("Result", WriteResult(outcome))
                        .Set("OpSpecID", op_id)
                        .Set("NumWordsWritten", outcome == TagOutcome::Success ? words.size() : 0));
                break;
            }
            case par::C1G2Lock: {
                target.password = static_cast<std::uint32_t>(op.Get("AccessPassword"));
                // Several payloads share one result. The first that fails ends the loop and
                // decides the code, while locks already made by earlier payloads are not undone.
                for (const Element* payload : op.All(par::C1G2LockPayload)) {
                    // CheckOperations has limited DataField to 0 to 4 and Privilege to 0 to 3, so
                    // the casts see no other values.
                    outcome = reader.Lock(target, static_cast<LockField>(payload->Get("DataField")),
                                          static_cast<LockPrivilege>(payload->Get("Privilege")));
                    if (outcome != TagOutcome::Success) break;
                }
                results.push_back(Element(par::C1G2LockOpSpecResult)
                                      .Set("Result", LockResult(outcome))
                                      .Set("OpSpecID", op_id));
                break;
            }
            case par::C1G2Kill: {
                const auto password = static_cast<std::uint32_t>(op.Get("KillPassword"));
                // A Gen2 tag cannot be killed with a zero password; the reader is not asked.
                outcome =
                    password == 0 ? TagOutcome::ZeroKillPassword : reader.Kill(target, password);
                results.push_back(Element(par::C1G2KillOpSpecResult)
                                      .Set("Result", KillResult(outcome))
                                      .Set("OpSpecID", op_id));
                break;
            }
            default:
                break;  // refused when the AccessSpec was added
        }
        if (outcome != TagOutcome::Success) break;  // the operations after a failed one are not run
    }
    return results;
}

// The kept element still says Disabled, the only state PlanAccessSpec accepts, so the live state
// is written into a copy and the plan itself is unchanged.
Element AccessSpecPlan::Current() const {
    Element current = added;
    current.Set("CurrentState", enabled ? 1 : 0);
    return current;
}

namespace {

// The access command's targets: matched on the EPC bank only, with data as long as the mask.
std::optional<Element> CheckTargets(const Element& command) {
    for (const Element* target : command.Find(par::C1G2TagSpec)->All(par::C1G2TargetTag)) {
        const Path path = {par::AccessSpec, par::AccessCommand, par::C1G2TagSpec,
                           par::C1G2TargetTag};
        // The bank does not matter for an empty mask, because TargetMatches accepts every tag then
        // without looking at the bank.
        if (target->Get("TagMask") != 0 && target->Get("MB") != 1) {
            return FieldFault("this reader matches access targets on the EPC bank (MB 1) only",
                              path, "MB", status::AInvalid);
        }
        // For these bit fields Get gives the length in bits, as TargetMatches also uses it. A
        // 16-bit mask with 8 bits of data is refused here; otherwise Bit would read the absent
        // data bits as zeros.
        if (target->Get("TagData") < target->Get("TagMask")) {
            return FieldFault("TagData is shorter than TagMask", path, "TagData", status::AInvalid);
        }
    }
    return std::nullopt;
}

// The access command's operations: those this reader does, with fields in range, not too many.
std::optional<Element> CheckOperations(const Element& command) {
    // The count is compared with the limit only after the loop, so a fault in a single operation
    // is reported ahead of there being too many.
    std::size_t ops = 0;
    for (const Element& op : command.children()) {
        if (op.type() == par::C1G2TagSpec) continue;
        ++ops;
        // Run has no case for these three types and would pass over them without a result, so they
        // must be turned away here.
        if (op.type() == par::C1G2BlockErase || op.type() == par::C1G2BlockWrite ||
            op.type() == par::ClientRequestOpSpec) {
            return ParameterStatus(
                std::string(op.name()) +
                    " is not supported (C1G2Read, C1G2Write, C1G2Lock and C1G2Kill are)",
                {par::AccessSpec, par::AccessCommand, op.type()}, status::PUnsupportedParameter);
        }
        if ((op.type() == par::C1G2Read || op.type() == par::C1G2Write) && op.Get("MB") > 3) {
            return FieldFault("MB must be 0 to 3", {par::AccessSpec, par::AccessCommand, op.type()},
                              "MB");
        }
        if (op.type() == par::C1G2Lock) {
            for (const Element* payload : op.All(par::C1G2LockPayload)) {
                if (payload->Get("Privilege") > 3 || payload->Get("DataField") > 4) {
                    // One fault is reported per answer: when both fields are out of range,
                    // Privilege is the one named.
                    return FieldFault(
                        "Privilege must be 0 to 3 and DataField 0 to 4",
                        {par::AccessSpec, par::AccessCommand, par::C1G2Lock, par::C1G2LockPayload},
                        payload->Get("Privilege") > 3 ? "Privilege" : "DataField");
                }
            }
        }
    }
    if (ops > kMaxOpSpecsPerAccessSpec) {
        return ParameterStatus(
            "at most " + std::to_string(kMaxOpSpecsPerAccessSpec) + " operations per AccessSpec",
            {par::AccessSpec, par::AccessCommand}, status::POverflowParameter);
    }
    return std::nullopt;
}

}  // namespace

// The checks run in a fixed order and the first that fails decides the answer, so a client with
// several mistakes learns of them one at a time. Nothing is sent to the reader here.
std::variant<AccessSpecPlan, Element> PlanAccessSpec(const Element& given,
                                                     const ReaderFacts& facts) {
    AccessSpecPlan plan;
    // The whole element is copied because Matches, Run and Current read from it later, after the
    // caller's may be gone.
    plan.added = given;
    const Path here = {par::AccessSpec};
    plan.id = static_cast<std::uint32_t>(given.Get("AccessSpecID"));
    if (plan.id == 0)
        return FieldFault("AccessSpecID 0 is reserved (it means all AccessSpecs)", here,
                          "AccessSpecID", status::AInvalid);
    plan.antenna = static_cast<std::uint16_t>(given.Get("AntennaID"));
    // With 4 antennas, 5 is refused, while 0 passes and stays in the plan as the wildcard that
    // Applies knows.
    if (plan.antenna > facts.antennas) {
        return FieldFault(
            "this reader has antennas 1 to " + std::to_string(facts.antennas) + " (0 for any)",
            here, "AntennaID");
    }
    if (given.Get("ProtocolID") != kProtocolC1G2) {
        return FieldFault("this reader speaks EPCglobal Class 1 Gen 2 (ProtocolID 1) only", here,
                          "ProtocolID", status::AInvalid);
    }
    if (given.Flag("CurrentState"))
        return FieldFault("an AccessSpec is added in the Disabled state", here, "CurrentState",
                          status::AInvalid);
    // The ROSpecID is taken without a check that such a ROSpec exists; 0 makes Applies accept any.
    plan.rospec = static_cast<std::uint32_t>(given.Get("ROSpecID"));

    const Element& stop = *given.Find(par::AccessSpecStopTrigger);
    if (stop.Get("AccessSpecStopTrigger") > 1) {
        return FieldFault("AccessSpecStopTrigger must be 0 or 1",
                          {par::AccessSpec, par::AccessSpecStopTrigger}, "AccessSpecStopTrigger");
    }
    // Only trigger 1 carries a count. With trigger 0 the OperationCountValue is ignored and
    // operation_limit keeps its initial value.
    if (stop.Get("AccessSpecStopTrigger") == 1) {
        plan.operation_limit = static_cast<std::uint16_t>(stop.Get("OperationCountValue"));
        if (plan.operation_limit == 0) {
            return FieldFault("an Operation_Count stop trigger needs a count above 0",
                              {par::AccessSpec, par::AccessSpecStopTrigger}, "OperationCountValue");
        }
    }

    const Element& command = *given.Find(par::AccessCommand);
    // CheckOperations relies on nothing from CheckTargets, but the order settles which fault the
    // client sees when both would refuse.
    if (auto refused = CheckTargets(command)) return std::move(*refused);
    if (auto refused = CheckOperations(command)) return std::move(*refused);
    // The report spec is optional; without one, report_trigger keeps its initial value.
    if (const Element* report = given.Find(par::AccessReportSpec)) {
        if (report->Get("AccessReportTrigger") > 1) {
            return FieldFault("AccessReportTrigger must be 0 or 1",
                              {par::AccessSpec, par::AccessReportSpec}, "AccessReportTrigger");
        }
        plan.report_trigger = static_cast<std::uint8_t>(report->Get("AccessReportTrigger"));
    }
    return plan;
}

}  // namespace velmora::llrp
