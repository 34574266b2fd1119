/*
 * Builds the answer to a capabilities request from the facts the reader gives about itself.
 * CapabilitiesResponse checks the requested section, puts a status first and then adds the
 * sections asked for, each made by its own helper. The power table is not stored: its size,
 * index-to-dBm and dBm-to-index rules are three small functions over the reader's power range, so
 * they have to agree with one another. The limits on specs that are announced here are the
 * constants of the header.
 */
#include "llrp/capabilities.h"

#include <algorithm>
#include <cmath>

#include "codecs/llrp/protocol.h"
#include "codecs/llrp/status.h"

namespace velmora::llrp {
namespace {

struct Regulation {
    std::uint16_t country;   // ISO 3166 numeric
    std::uint16_t standard;  // CommunicationsStandard
};

// A region that is not listed falls through to 0 and 0, so the response still carries both fields
// but names neither a country nor a standard.
Regulation RegulationOf(const std::string& region) {
    if (region == "US") return {840, 1};  // US_FCC_Part_15
    if (region == "EU") return {0, 2};    // ETSI_302_208 (a group of countries: no one code)
    if (region == "KR") return {410, 9};  // Korea_MIC_Article_5_2
    if (region == "JP") return {392, 6};  // Japan_ARIB_STD_T89
    if (region == "CN") return {156, 0};  // China: LLRP 1.0.1 names no standard for it
    return {0, 0};
}

Element General(const ReaderFacts& facts) {
    Element general(par::GeneralDeviceCapabilities);
    general.Set("MaxNumberOfAntennaSupported", facts.antennas)
        .Set("CanSetAntennaProperties", 0)
        .Set("HasUTCClockCapability", 1)
        .Set("DeviceManufacturerName", 0)  // no IANA enterprise number
        .Set("ModelName", facts.model_code)
        .SetText("ReaderFirmwareVersion", facts.firmware);
    // The receiver's sensitivity cannot be set: one entry, 0 dB (the reader's own).
    general.Add(Element(par::ReceiveSensitivityTableEntry)
                    .Set("Index", 1)
                    .Set("ReceiveSensitivityValue", 0));
    general.Add(Element(par::GPIOCapabilities).Set("NumGPIs", 0).Set("NumGPOs", 0));
    for (std::uint16_t antenna = 1; antenna <= facts.antennas; ++antenna) {
        general.Add(Element(par::PerAntennaAirProtocol)
                        .Set("AntennaID", antenna)
                        .SetBytes("ProtocolID", {kProtocolC1G2}));
    }
    return general;
}

Element Llrp() {
    Element llrp(par::LLRPCapabilities);
    llrp.Set("CanDoRFSurvey", 0)
        .Set("CanReportBufferFillWarning", 1)
        .Set("SupportsClientRequestOpSpec", 0)
        .Set("CanDoTagInventoryStateAwareSingulation", 0)
        .Set("SupportsEventAndReportHolding", 1)
        .Set("MaxNumPriorityLevelsSupported", 1)
        .Set("ClientRequestOpSpecTimeout", 0)
        .Set("MaxNumROSpecs", kMaxROSpecs)
        .Set("MaxNumSpecsPerROSpec", kMaxSpecsPerROSpec)
        .Set("MaxNumInventoryParameterSpecsPerAISpec", 1)
        .Set("MaxNumAccessSpecs", kMaxAccessSpecs)
        .Set("MaxNumOpSpecsPerAccessSpec", kMaxOpSpecsPerAccessSpec);
    return llrp;
}

// The power entries carry hundredths of a dBm: with a lowest power of 10 dBm, index 1 gives 1000
// and index 2 gives 1100. Clients pick a power by its index, so the numbering here has to stay in
// step with PowerOfIndex and IndexOfPower.
Element Regulatory(const ReaderFacts& facts) {
    const Regulation regulation = RegulationOf(facts.region);
    Element band(par::UHFBandCapabilities);
    for (std::uint16_t index = 1; index <= PowerTableSize(facts); ++index) {
        band.Add(Element(par::TransmitPowerLevelTableEntry)
                     .Set("Index", index)
                     .Set("TransmitPowerValue",
                          static_cast<std::uint16_t>(PowerOfIndex(facts, index) * 100)));
    }
    Element frequencies(par::FrequencyInformation);
    // Two or more channels are announced as one hop table. A single channel, or an empty list,
    // takes the other branch and is announced as a fixed table with Hopping 0.
    if (facts.channels_khz.size() > 1) {
        Element hops(par::FrequencyHopTable);
        hops.Set("HopTableID", 1).SetWords("Frequency", facts.channels_khz);
        frequencies.Set("Hopping", 1).Add(std::move(hops));
    } else {
        frequencies.Set("Hopping", 0)
            .Add(Element(par::FixedFrequencyTable).SetWords("Frequency", facts.channels_khz));
    }
    band.Add(std::move(frequencies));
    // One RF mode. The reader does not say how it talks to tags, so the Gen2 default is
    // given (FM0, 40 kHz, Tari 25 us), not claimed as certified.
    Element mode(par::C1G2UHFRFModeTableEntry);
    mode.Set("ModeIdentifier", 0)
        .Set("DRValue", 1)
        .Set("EPCHAGTCConformance", 0)
        .Set("MValue", 0)
        .Set("ForwardLinkModulation", 2)
        .Set("SpectralMaskIndicator", 0)
        .Set("BDRValue", 40000)
        .Set("PIEValue", 2000)
        .Set("MinTariValue", 25000)
        .Set("MaxTariValue", 25000)
        .Set("StepTariValue", 0);
    band.Add(Element(par::C1G2UHFRFModeTable).Add(std::move(mode)));
    Element regulatory(par::RegulatoryCapabilities);
    regulatory.Set("CountryCode", regulation.country)
        .Set("CommunicationsStandard", regulation.standard);
    regulatory.Add(std::move(band));
    return regulatory;
}

Element AirProtocol() {
    Element c1g2(par::C1G2LLRPCapabilities);
    c1g2.Set("CanSupportBlockErase", 0)
        .Set("CanSupportBlockWrite", 0)
        .Set("MaxNumSelectFiltersPerQuery", 1);
    return c1g2;
}

}  // namespace

// Both ends count, so 10 to 30 dBm gives 21 entries. If the highest power is below the lowest, the
// difference is taken as 0 and the table still has one entry.
std::uint16_t PowerTableSize(const ReaderFacts& facts) {
    return static_cast<std::uint16_t>(std::max(0, facts.max_power_dbm - facts.min_power_dbm) + 1);
}

// Does no range check: index 1 is the lowest power, and index 0 would give 1 dBm less than it.
// Callers keep the index within 1 to PowerTableSize.
int PowerOfIndex(const ReaderFacts& facts, std::uint16_t index) {
    return facts.min_power_dbm + index - 1;
}

std::uint16_t IndexOfPower(const ReaderFacts& facts, int dbm) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With 10 to 30 dBm, a request for 33 becomes 30 and gives index 21, and one for 5
    // becomes 10 and gives index 1.
    const int clamped =
        std::clamp(dbm, facts.min_power_dbm, std::max(facts.min_power_dbm, facts.max_power_dbm));
    return static_cast<std::uint16_t>(clamped - facts.min_power_dbm + 1);
}

Element CapabilitiesResponse(const ReaderFacts& facts, std::uint8_t requested) {
    Element answer = Element::Message(msg::GetReaderCapabilitiesResponse);
    // The value is unsigned, so one comparison covers the whole range. A refused request gets the
    // error status and no capability sections.
    if (requested > capability::AirProtocol) {
        answer.Add(FieldStatus(status::MFieldError, "RequestedData must be 0 to 4", 0,
                               status::AOutOfRange));
        return answer;
    }
    answer.Add(Status());
    // A section is added when it was asked for by its own number or when the client asked for all
    // of them.
    const auto wants = [&](std::uint8_t what) {
        return requested == capability::All || requested == what;
    };
    if (wants(capability::GeneralDevice)) answer.Add(General(facts));
    if (wants(capability::LLRP)) answer.Add(Llrp());
    if (wants(capability::Regulatory)) answer.Add(Regulatory(facts));
    if (wants(capability::AirProtocol)) answer.Add(AirProtocol());
    return answer;
}

}  // namespace velmora::llrp
