// The request of a Gen2 inventory (Inventory_G2, InventoryBuffer_G2) as the options give it:
//   --q N --session N             the two leading bytes
//   --mask BANK:ADDR:BITS:HEX     the mask block
//   --tid ADDR:WORDS              the two-byte block: report these TID words, not the EPC
//   --antenna MASK                the three-byte block: target 0, the antennas, scan time
// The reader tells the optional blocks apart by the request's length alone; the reader API
// sends the three-byte block with every mask (the reader's own antennas and scan time when
// --antenna is not given), so that a mask of 1 to 8 bits cannot be misread as the TID block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/gen2_records.h"
#include "support/outcome.h"
#include "support/tag_target.h"

namespace CLI {
class App;
}

namespace velmora::tool {

class ReaderSession;

struct Gen2RequestText {
    int q = 4;
    int session = 0;
    std::string mask;
    std::string tid;
    std::string antenna;
};

struct Gen2Request {
    std::uint8_t q = 4, session = 0;
    TagTarget mask;
    bool masked = false;
    std::array<std::uint8_t, 2> tid{};
    bool with_tid = false;
    std::array<std::uint8_t, 3> triple{};
    bool with_triple = false;
};

void AddGen2RequestOptions(CLI::App& command, Gen2RequestText& text);
// Throws a UsageError for a value it cannot take.
Gen2Request BuildGen2Request(const Gen2RequestText& text);
// The reader API's inventory options for the request.
velmora_inventory_options InventoryOptionsOf(const Gen2Request& request);

// One Gen2 inventory round (velmora_inventory). `result`: 0 when the reader reported tags or none
// answered, otherwise the library's result; `call` is the Call made for it, for the message.
struct Gen2Round {
    int result = 0;
    std::uint8_t antenna_mask = 0;  // every antenna the round's frames reported
    std::vector<Gen2Read> reads;
};
Gen2Round RunGen2Inventory(ReaderSession& session, const Gen2Request& request, Call& call);

}  // namespace velmora::tool
