// The endpoint's reader interface on the reader API (include/velmora/reader.hpp): one
// opened velmora::Reader, used through the overloads that report by std::error_code. The power is
// set before a round only when the round asks for another one; a tag operation goes out on the
// antenna the tag was seen on, so the reader's antenna setting is switched to that antenna first
// when it names another.
#pragma once

#include <velmora/reader.hpp>

#include "llrp/reader_port.h"

namespace velmora::llrp {

class ReaderApiPort : public ReaderPort {
  public:
    // `antennas`: how many antenna ports the reader has, when known (1-8); 0 takes the
    // highest antenna of the reader's antenna setting, the reader saying no more.
    explicit ReaderApiPort(velmora::Reader& reader, int antennas = 0)
        : reader_(reader), antennas_(antennas) {}

    ReaderFacts Facts() override;
    bool Inventory(const InventoryRound& round, std::vector<TagRead>& tags,
                   std::string& error) override;
    TagOutcome Read(const TagTarget& tag, std::uint8_t bank, std::uint16_t word_pointer,
                    std::uint16_t word_count, std::vector<std::uint16_t>& words) override;
    TagOutcome Write(const TagTarget& tag, std::uint8_t bank, std::uint16_t word_pointer,
                     std::span<const std::uint16_t> words) override;
    TagOutcome Lock(const TagTarget& tag, LockField field, LockPrivilege privilege) override;
    TagOutcome Kill(const TagTarget& tag, std::uint32_t kill_password) override;

    // LLRP's PeakRSSI (dBm) for the reader's raw RSSI byte.
    static int RssiDbm(std::uint8_t raw);

  private:
    TagOutcome Outcome(const std::error_code& ec);
    // Points the reader's antenna setting at `antenna`; false when the reader refused.
    bool UseAntenna(std::uint16_t antenna);

    velmora::Reader& reader_;
    int antennas_;
    int power_dbm_ = -1;     // what the reader is set to, -1 when not known
    int antenna_mask_ = -1;  // the reader's antenna setting, -1 when not known
};

}  // namespace velmora::llrp
