// The one receive loop behind every receive operation.
#pragma once

#include <cstdint>

#include "link/exchange_context.h"
#include "link/receive_policy.h"

namespace velmora::link {

// Collects an answer from the context's link into `buffer` (and its length into `*count`)
// as `policy` describes. 0, 0x30 at a time limit or when the bytes would pass the policy's
// capacity, 0x37 for a handle that cannot be read.
int Receive(const ReceivePolicy& policy, std::uint8_t* buffer, std::int32_t* count,
            const ExchangeContext& context);

// Completion tests, exposed for tests and for walks that reuse them. On success
// `*answer_begin` and `*answer_length` locate the answer within `bytes`.
bool AnswerComplete(Completion completion, const std::uint8_t* bytes, std::size_t count, bool tcp,
                    std::int32_t at_mode, std::size_t* answer_begin,
                    std::size_t* answer_length) noexcept;

}  // namespace velmora::link
