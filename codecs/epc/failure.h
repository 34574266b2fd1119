// A failure of the codec: the status it writes into the result (`Out`: velmora_epc or
// velmora_epc_binary), and the message naming the value at fault, built with <<.
#pragma once

#include <cstdint>
#include <string_view>

#include "text.h"

namespace velmora::epc {

template <typename Out>
class Failure {
  public:
    Failure(Out& out, int status) : out_(out), message_(out.message, sizeof out.message) {
        out.status = status;
    }
    Failure& operator<<(std::string_view text) {
        message_.Append(text);
        return *this;
    }
    Failure& operator<<(std::uint64_t value) {
        message_.AppendDecimal(value);
        return *this;
    }
    Failure& Hex(unsigned byte) {
        message_.Append("0x");
        message_.AppendHexByte(byte);
        return *this;
    }
    operator int() const { return out_.status; }

  private:
    Out& out_;
    Text message_;
};

}  // namespace velmora::epc
