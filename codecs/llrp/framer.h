// Cuts a byte stream from a peer into whole LLRP messages. Nothing is allocated on the
// strength of a length the peer sent: a length beyond kMaxMessageSize, or too small to
// hold the header, ends the stream (the connection cannot find the next message).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora::llrp {

inline constexpr std::uint32_t kMaxMessageSize = 1U << 20;

class Framer {
  public:
    enum class State { NeedMore, Message, Broken };

    void Feed(std::span<const std::uint8_t> bytes);
    // Message: `message()` holds one whole message until the next call. Broken: `why()`
    // says what was wrong; the stream is not usable any more.
    State Next();
    std::span<const std::uint8_t> message() const { return message_; }
    const std::string& why() const { return why_; }
    std::uint32_t broken_id() const { return broken_id_; }
    std::size_t buffered() const { return buffer_.size() - start_; }

  private:
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    std::span<const std::uint8_t> message_;
    std::string why_;
    std::uint32_t broken_id_ = 0;
    bool broken_ = false;
};

}  // namespace velmora::llrp
