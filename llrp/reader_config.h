// The reader configuration LLRP clients get and set: per antenna its transmit power and
// C1G2 inventory settings (Select filter, session), the default ROReportSpec, the
// AccessReportSpec, the KeepaliveSpec, which events are reported, and whether events and
// reports are held on reconnect. SET_READER_CONFIG is checked whole before any of it
// takes effect.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "codecs/llrp/element.h"
#include "codecs/llrp/protocol.h"
#include "llrp/reader_port.h"

namespace velmora::llrp {

struct AntennaSettings {
    std::uint16_t power_index = 1;     // into the power table
    std::optional<Element> inventory;  // the C1G2InventoryCommand last set, as set
};

struct ReaderConfig {
    std::vector<AntennaSettings> antennas;  // antenna id n at [n - 1]
    Element report_spec{par::ROReportSpec};
    std::uint8_t access_report_trigger = 0;  // Whenever_ROReport_Is_Generated
    std::uint8_t keepalive_type = 0;         // Null
    std::uint32_t keepalive_ms = 0;
    std::array<bool, event::Count> events{};
    bool hold_events = false;
    std::uint32_t state_value = 0;  // LLRPConfigurationStateValue: changes with every SET

    static ReaderConfig FactoryDefault(const ReaderFacts& facts);

    // The round settings of one antenna: power, session and Select masks.
    InventoryRound RoundFor(const ReaderFacts& facts, std::uint16_t antenna,
                            const Element* override_command = nullptr) const;
};

// Checks an ROReportSpec (the report trigger), or an AntennaConfiguration against the
// reader: an LLRPStatus when it is wrong, whose chain starts with `prefix` (the types of
// the parameters around it, from the message down).
std::optional<Element> CheckReportSpec(const Element& report,
                                       const std::vector<std::uint16_t>& prefix = {});
std::optional<Element> CheckAntennaConfiguration(const ReaderFacts& facts,
                                                 const Element& configuration,
                                                 const std::vector<std::uint16_t>& prefix = {});

// GET_READER_CONFIG and SET_READER_CONFIG: the response message for a request.
Element GetConfigResponse(const ReaderFacts& facts, const ReaderConfig& config,
                          const Element& request);
Element SetConfig(const ReaderFacts& facts, ReaderConfig& config, const Element& request);

}  // namespace velmora::llrp
