// Self-test mode: a framed request when the mode flag is set, else the bare byte 0xA5
// with no frame around it. Either way the answer is a frame echoing 0x26 or 0xA5; its
// address is written back and its Status returned whatever it is.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/transaction.h"
#include "service/commands.h"

using namespace velmora::link;

namespace {
// The bare self-test byte, and the reCmd its answer may carry.
constexpr std::uint8_t kSelfTestBare = 0xA5;
}  // namespace

int velmora::commands::InSelfTestMode(unsigned char* address, int mode,
                                      const ExchangeContext& context) {
    if (AnyNull(address)) return kParameterError;
    static constexpr Command kCommand{.code = 0x26,
                                      .status = StatusRule::Any,
                                      .addressBack = AddressBack::AfterChecks,
                                      .alternateReCmd = kSelfTestBare};
    if (mode != 0) return Transact(kCommand, address, context, Request{});
    if (const int received = ExchangeBareByte(kCommand, kSelfTestBare, context); received != kOk)
        return received;
    return FinishTransaction(kCommand, address, context, [](const Reply&) {});
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int InSelfTestMode(unsigned char* address, int mode, int handle) {
    return OnTableLink<velmora::commands::InSelfTestMode>(handle, address, mode);
}
