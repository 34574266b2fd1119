// Access specs: which tags (C1G2TagSpec on the EPC bank, or any tag), on which antenna and
// ROSpec, what to do to them (C1G2Read, C1G2Write, C1G2Lock, C1G2Kill, in order, stopping
// at the first that fails) and how often; the results as OpSpecResult parameters.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "codecs/llrp/element.h"
#include "codecs/llrp/protocol.h"
#include "llrp/reader_port.h"

namespace velmora::llrp {

struct AccessSpecPlan {
    Element added{par::AccessSpec};  // as the client sent it
    std::uint32_t id = 0;
    std::uint16_t antenna = 0;  // 0: any
    std::uint32_t rospec = 0;   // 0: any
    bool enabled = false;
    std::uint16_t operation_limit = 0;           // 0: no limit
    std::uint16_t operations = 0;                // done so far
    std::optional<std::uint8_t> report_trigger;  // its own AccessReportSpec

    bool Applies(std::uint16_t antenna_id, std::uint32_t rospec_id) const;
    bool Matches(const TagRead& tag) const;
    // Runs the operations on `tag` and gives the TagReportData's OpSpecResults.
    std::vector<Element> Run(ReaderPort& reader, const TagRead& tag) const;
    Element Current() const;  // with its CurrentState as it is now
};

// An AccessSpec from ADD_ACCESSSPEC, or the LLRPStatus that says what is wrong with it.
std::variant<AccessSpecPlan, Element> PlanAccessSpec(const Element& given,
                                                     const ReaderFacts& facts);

}  // namespace velmora::llrp
