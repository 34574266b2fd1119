// The frame of every Gen2 command that names a tag: lock the reader, turn the selector into
// the EPC-or-mask arguments and the password into its four bytes, run the command in the
// reader's context, conclude. `operation(address, handle, error_code, target, password)`
// calls the C interface's function.
#pragma once

#include <cstdint>

#include "reader/reader_handle.h"
#include "reader/selector.h"

namespace velmora::reader {

template <typename Operation>
int RunOnTag(velmora_reader* reader, const velmora_selector* selector, std::uint32_t password,
             std::uint8_t command, Operation&& operation) {
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    Gen2Target target;
    const char* message = nullptr;
    if (!TargetOf(selector, &target, &message)) {
        return Refuse(*reader, VELMORA_ERROR_PARAMETER, message);
    }
    unsigned char pwd[4];
    PasswordBytes(password, pwd);
    const int result =
        RunCommand(*reader, [&](unsigned char* address, const link::ExchangeContext& context,
                                std::uint32_t* error_code) {
            return operation(address, context, error_code, target, pwd);
        });
    return Conclude(*reader, result, command);
}

}  // namespace velmora::reader
