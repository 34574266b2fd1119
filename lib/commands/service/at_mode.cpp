// AT mode: the mode change and the transparent pass-through. Both send an ordinary frame
// and pick their answer out of whatever else arrives on the serial line (the AT receive,
// told which answer to look for by the AT selector, set after the send). Neither touches
// the scan-time flag: the AT receive does not use it.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/receive_policy.h"
#include "link/transaction.h"
#include "service/commands.h"

using namespace velmora::link;

namespace {
constexpr std::int32_t kAtModeAnswer = 1;         // a six-byte Len 5 frame at the end
constexpr std::int32_t kTransparentAnswer = 2;    // a Status 0 frame at the end
constexpr std::int32_t kAnswerFrameOverhead = 6;  // Len, Adr, reCmd, Status, CRC
}  // namespace

int velmora::commands::ChangeATMode(unsigned char* address, unsigned char mode,
                                    const ExchangeContext& context) {
    static constexpr Command kCommand{.code = 0x4D,
                                      .receive = &receive::kAt,
                                      .scanTime = ScanTime::Untouched,
                                      .atReceiveMode = kAtModeAnswer};
    return Transact(kCommand, address, context, Request{}.Byte(mode));
}

int velmora::commands::TransparentCMD(unsigned char* address, unsigned char leading,
                                      unsigned char length, unsigned char* payload,
                                      unsigned char* answer_length, unsigned char* answer,
                                      const ExchangeContext& context) {
    if (AnyNull(answer_length, answer)) return kParameterError;
    static constexpr Command kCommand{.code = 0x4E,
                                      .receive = &receive::kAt,
                                      .scanTime = ScanTime::Untouched,
                                      .addressBack = AddressBack::Never,
                                      .atReceiveMode = kTransparentAnswer};
    // A payload past 250 bytes would not fit the frame's Len: the request refuses it.
    return Transact(kCommand, address, context, Request{}.Byte(leading).Bytes(payload, length),
                    [&](const Reply& reply) {
                        const std::int32_t data = reply.count() - kAnswerFrameOverhead;
                        *answer_length = data > 0 ? static_cast<unsigned char>(data) : 0;
                        reply.CopyData(0, *answer_length, answer);
                    });
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int ChangeATMode(unsigned char* address, unsigned char mode, int handle) {
    return OnTableLink<velmora::commands::ChangeATMode>(handle, address, mode);
}

int TransparentCMD(unsigned char* address, unsigned char leading, unsigned char length,
                   unsigned char* payload, unsigned char* answer_length, unsigned char* answer,
                   int handle) {
    return OnTableLink<velmora::commands::TransparentCMD>(handle, address, leading, length, payload,
                                                          answer_length, answer);
}
