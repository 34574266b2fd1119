/*
 * Buffers stream bytes and cuts them into messages: after each Feed, Next is called until it stops
 * returning Message. start_ marks how much is consumed, and message_ is a view into the buffer, so
 * a message must be used before the next Feed moves the bytes.
 */
#include "codecs/llrp/framer.h"

#include "codecs/llrp/codec.h"

namespace velmora::llrp {

void Framer::Feed(std::span<const std::uint8_t> bytes) {
    if (broken_) return;
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 4096 && start_ * 2 > buffer_.size()) {
        // Waiting until over half the buffer is consumed keeps the cost of moving the tail low.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

Framer::State Framer::Next() {
    if (broken_) return State::Broken;
    const std::span<const std::uint8_t> waiting(buffer_.data() + start_, buffer_.size() - start_);
    const auto header = ReadHeader(waiting);
    if (!header) return State::NeedMore;
    if (header->length < kHeaderSize || header->length > kMaxMessageSize) {
        // Sticky: later Feed calls are ignored and Next keeps returning Broken.
        broken_ = true;
        broken_id_ = header->id;
        why_ = "a message length of " + std::to_string(header->length) + " bytes (the limit is " +
               std::to_string(kMaxMessageSize) + ", the header alone takes 10)";
        return State::Broken;
    }
    if (waiting.size() < header->length) return State::NeedMore;
    message_ = waiting.first(header->length);
    start_ += header->length;
    return State::Message;
}

}  // namespace velmora::llrp
