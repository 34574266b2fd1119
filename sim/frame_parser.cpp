/*
 * Cuts a byte stream into requests and finds its way back after garbage. Feed appends to one
 * buffer and notes the arrival time; Next works on the front of that buffer, dropping or consuming
 * bytes until it has a request or needs more input. Deadline tells the caller when to try Next
 * again although nothing has arrived.
 */
#include "sim/frame_parser.h"

#include "codecs/frame/crc.h"

namespace velmora::sim {

void FrameParser::Feed(ByteView bytes, TimePoint now) {
    if (bytes.empty()) return;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (buffer_.size() > kMaxBuffered) DropFront(buffer_.size() - kMaxBuffered);
    last_byte_ = now;
    // New bytes reopen the message, so EndOfMessage has to follow the Feed it closes.
    message_ended_ = false;
}

void FrameParser::EndOfMessage() {
    message_ended_ = true;
}

void FrameParser::DropFront(std::size_t count) {
    if (count > buffer_.size()) count = buffer_.size();
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
    dropped_ += count;
}

namespace {
bool IntactFrameAt(const Bytes& buffer, std::size_t at) {
    const std::size_t len = buffer[at];
    // The length test comes first, because the CRC check would otherwise read past the buffer.
    return len >= 4 && at + len + 1 <= buffer.size() &&
           link::FrameCrcIntact(buffer.data() + at, len + 1);
}
}  // namespace

std::size_t FrameParser::IntactFrameBehindFront() const {
    for (std::size_t at = 1; at < buffer_.size(); ++at) {
        if (IntactFrameAt(buffer_, at)) return at;
    }
    return 0;
}

std::optional<ParsedRequest> FrameParser::Next(TimePoint now) {
    while (!buffer_.empty()) {
        const std::size_t len = buffer_[0];
        if (buffer_.size() == 1 && buffer_[0] == kSelfTestByte &&
            (message_ended_ || now - last_byte_ >= kSelfTestGap)) {
            buffer_.clear();
            ParsedRequest request;
            request.bare_self_test = true;
            request.command = kSelfTestByte;
            return request;
        }
        if (len < 4) {
            DropFront(1);
            continue;
        }
        if (buffer_.size() < len + 1) {
            if (now - last_byte_ >= kStaleGap) {
                // last_byte_ stays as it is, so an incomplete candidate in the remaining bytes is
                // stale too within this same call.
                DropFront(1);
            } else if (const std::size_t behind = IntactFrameBehindFront()) {
                DropFront(behind);  // the front was garbage: a whole request follows it
            } else {
                return std::nullopt;
            }
            continue;
        }
        if (!link::FrameCrcIntact(buffer_.data(), len + 1)) {
            ++bad_crc_;
            const std::size_t behind = IntactFrameBehindFront();
            DropFront(behind ? behind : 1);
            continue;
        }
        ParsedRequest request;
        request.address = buffer_[1];
        request.command = buffer_[2];
        // Stops before the two CRC bytes: Len 4 gives empty Data, Len 6 the bytes at 3 and 4.
        request.data.assign(buffer_.begin() + 3,
                            buffer_.begin() + static_cast<std::ptrdiff_t>(len - 1));
        // Erased directly and not through DropFront, so accepted bytes are not counted as dropped.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(len + 1));
        return request;
    }
    return std::nullopt;
}

// Uses the same gaps as Next, which tests with >=, so a call exactly at the deadline already acts.
std::optional<TimePoint> FrameParser::Deadline() const {
    if (buffer_.empty()) return std::nullopt;
    if (buffer_.size() == 1 && buffer_[0] == kSelfTestByte) return last_byte_ + kSelfTestGap;
    return last_byte_ + kStaleGap;
}

}  // namespace velmora::sim
