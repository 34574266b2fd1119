// The shapes that many commands share (service, configuration): a request of at most one
// byte and an answer of at most one byte. Each entry point still takes the API lock itself; these
// only refuse the null pointers they would dereference and run the transaction.
#pragma once

#include <cstdint>

#include "link/api_lock.h"
#include "link/result_codes.h"
#include "link/transaction.h"

namespace velmora::link {

// No Data either way.
inline int Plain(const Command& command, std::uint8_t* address, const ExchangeContext& context) {
    return Transact(command, address, context, Request{});
}

// One Data byte in the request, nothing in the answer.
inline int SendByte(const Command& command, std::uint8_t* address, std::uint8_t value,
                    const ExchangeContext& context) {
    return Transact(command, address, context, Request{}.Byte(value));
}

// No Data in the request; the answer's Data[0] goes to `value`.
inline int ReadByte(const Command& command, std::uint8_t* address, std::uint8_t* value,
                    const ExchangeContext& context) {
    if (AnyNull(value)) return kParameterError;
    return Transact(command, address, context, Request{},
                    [&](const Reply& reply) { *value = reply.Data(0); });
}

}  // namespace velmora::link
