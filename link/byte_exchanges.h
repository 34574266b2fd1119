// The shapes that most service commands share: a request of at most one byte and an
// answer of at most one byte. Each entry point still takes the API lock itself; these
// only refuse the null pointers they would dereference and run the transaction.
#pragma once

#include <cstdint>

#include "link/api_lock.h"
#include "link/result_codes.h"
#include "link/transaction.h"

namespace velmora::service {

// No Data either way.
inline int Plain(const link::Command& command, std::uint8_t* address, int handle) {
    return link::Transact(command, address, handle, link::Request{});
}

// One Data byte in the request, nothing in the answer.
inline int SendByte(const link::Command& command, std::uint8_t* address, std::uint8_t value,
                    int handle) {
    return link::Transact(command, address, handle, link::Request{}.Byte(value));
}

// No Data in the request; the answer's Data[0] goes to `value`.
inline int ReadByte(const link::Command& command, std::uint8_t* address, std::uint8_t* value,
                    int handle) {
    if (link::AnyNull(value)) return link::kParameterError;
    return link::Transact(command, address, handle, link::Request{},
                          [&](const link::Reply& reply) { *value = reply.Data(0); });
}

}  // namespace velmora::service
