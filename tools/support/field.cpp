#include "support/field.h"

#include <velmora.h>

#include "support/gen2_records.h"
#include "support/outcome.h"
#include "support/session.h"

namespace velmora::tool {

std::vector<Bytes> FieldEpcs(Session& session) {
    static unsigned char tag_data[6000];
    unsigned char frame_byte = 0;
    unsigned int length = 0, count = 0;
    const unsigned char mask_address[2] = {};
    const unsigned char no_mask[1] = {};
    const Call call(session.tcp() ? 1.5 : 1.0);
    // Q 4, session 0, no mask and no optional block.
    const int result =
        Inventory_G2(session.address(), 4, 0, 0, mask_address, 0, no_mask, 0, 0, 0, 0, 0, 0, 0, 0,
                     tag_data, &frame_byte, &length, &count, session.handle());
    std::vector<Bytes> epcs;
    if (result == 0xFB) return epcs;  // no tag answered
    if (result < 1 || result > 4) call.Check(result);
    for (Gen2Read& read : DecodeGen2Records(tag_data, std::min<unsigned>(length, 6000)))
        epcs.push_back(std::move(read.id));
    return epcs;
}

}  // namespace velmora::tool
