/*
 * Runs one default inventory and keeps just the IDs, in the order read; call.Check comes first, so
 * a failed round never passes for an empty field.
 */
#include "support/field.h"

#include "support/gen2_request.h"
#include "support/outcome.h"
#include "support/reader_session.h"

namespace velmora::tool {

std::vector<Bytes> FieldEpcs(ReaderSession& session) {
    Call call;
    const Gen2Round round = RunGen2Inventory(session, Gen2Request{}, call);  // Q 4, no mask
    call.Check(round.result);
    std::vector<Bytes> epcs;
    for (const Gen2Read& read : round.reads)
        epcs.push_back(read.id);
    return epcs;
}

}  // namespace velmora::tool
