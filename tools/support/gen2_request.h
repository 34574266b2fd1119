// The request of a Gen2 inventory (Inventory_G2, InventoryBuffer_G2) as the options give it:
//   --q N --session N             the two leading bytes
//   --mask BANK:ADDR:BITS:HEX     the mask block
//   --tid ADDR:WORDS              the two-byte block: report these TID words, not the EPC
//   --antenna MASK                the three-byte block: target 0, the antennas, scan time
// The reader tells the optional blocks apart by the request's length alone. A mask of 1 to 8
// bits alone has the length of both blocks without a mask, so such a mask is sent with the
// three-byte block (the reader's own antennas and scan time): it cannot be misread.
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

class Session;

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
// Whether the request needs the three-byte block to be read as meant.
bool MaskIsAmbiguous(const Gen2Request& request);
// Adds the three-byte block with the reader's antennas and scan time when the mask needs it.
void SettleMask(Gen2Request& request, Session& session);

// One Inventory_G2 round. `result`: 0 when the reader reported tags or none answered,
// otherwise the library's result; `call` is the Call made for it, for the message.
struct Gen2Round {
    int result = 0;
    std::uint8_t antenna_mask = 0;  // the frame byte: the antennas scanned
    std::vector<Gen2Read> reads;
};
Gen2Round RunGen2Inventory(Session& session, const Gen2Request& request, Call& call);

}  // namespace velmora::tool
