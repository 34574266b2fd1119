#include "sim/fault.h"

#include <charconv>

#include "codecs/frame/crc.h"

namespace velmora::sim {
namespace {
bool ParseNumber(std::string_view text, unsigned long& value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be a number: 0x1F gives 31, but 12ms is refused because characters are
    // left over, and so is a value too large for the type.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseByte(std::string_view text, std::uint8_t& value) {
    unsigned long number = 0;
    if (!ParseNumber(text, number) || number > 0xFF) return false;
    value = static_cast<std::uint8_t>(number);
    return true;
}

void Restamp(Bytes& frame) {
    if (frame.size() >= 3) link::AppendCrc(frame.data(), frame.size() - 2);
}
}  // namespace

std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string* error) {
    FaultRule rule;
    auto fail = [&](std::string_view item) -> std::optional<FaultRule> {
        if (error) *error = "fault item not understood: " + std::string(item);
        return std::nullopt;
    };
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (item.empty()) continue;
        const std::size_t equals = item.find('=');
        const std::string_view key = item.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
        unsigned long number = 0;
        std::uint8_t byte = 0;
        // A known key with a bad value fails its condition and falls through to the final else, so
        // cmd=300 is refused like an unknown key.
        if (key == "cmd" && ParseByte(value, byte)) {
            rule.command = byte;
        } else if (key == "times" && ParseNumber(value, number)) {
            rule.remaining = static_cast<int>(number);
        } else if (key == "delay" && ParseNumber(value, number)) {
            rule.delay = Milliseconds(number);
        } else if (key == "split") {
            const std::size_t colon = value.find(':');
            unsigned long pause = 0;
            // split=4:20 means pieces of 4 bytes, 20 ms apart; without a colon the pause is 0.
            // Size 0 is refused because ShapeReply reads it as no split.
            if (!ParseNumber(value.substr(0, colon), number) || number == 0) return fail(item);
            if (colon != std::string_view::npos && !ParseNumber(value.substr(colon + 1), pause)) {
                return fail(item);
            }
            rule.split_size = number;
            rule.split_pause = Milliseconds(pause);
        } else if (key == "crc" && value.empty()) {
            rule.bad_crc = true;
        } else if (key == "recmd" && ParseByte(value, byte)) {
            rule.recmd = byte;
        } else if (key == "status" && ParseByte(value, byte)) {
            rule.status = byte;
        } else if (key == "silent" && value.empty()) {
            rule.silence = true;
        } else if (key == "before" && ParseHex(value, rule.before)) {
        } else if (key == "after" && ParseHex(value, rule.after)) {
        } else if (key == "close" && value.empty()) {
            rule.close_connection = true;
        } else if (key == "usbstall" && value.empty()) {
            rule.usb_send_stall = true;
        } else {
            return fail(item);
        }
    }
    return rule;
}

void FaultPlan::Add(const FaultRule& rule) {
    std::lock_guard lock(mutex_);
    rules_.push_back(rule);
}

void FaultPlan::Clear() {
    std::lock_guard lock(mutex_);
    rules_.clear();
}

std::size_t FaultPlan::size() const {
    std::lock_guard lock(mutex_);
    return rules_.size();
}

// Returns a copy of the first rule, in order of adding, that names this command or names none.
std::optional<FaultRule> FaultPlan::Take(std::uint8_t command) {
    std::lock_guard lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (it->command && *it->command != command) continue;
        FaultRule rule = *it;
        // Counts down only from a positive number: with 2, the second use erases the rule, while
        // one that starts at 0 stays until Clear. The copy above is made first because erasing
        // invalidates the iterator.
        if (it->remaining > 0 && --it->remaining == 0) rules_.erase(it);
        return rule;
    }
    return std::nullopt;
}

Reply ShapeReply(const std::vector<Bytes>& frames, Microseconds delay,
                 const std::optional<FaultRule>& fault,
                 const std::vector<Microseconds>& frame_times) {
    Reply reply;
    if (fault && fault->usb_send_stall) {
        reply.stall_send = true;
        return reply;
    }
    // A rule that closes the connection closes it also when it lets nothing through.
    if (fault) reply.close_connection = fault->close_connection;
    if (fault && fault->silence) return reply;
    const bool train =
        frame_times.size() == frames.size() && !frames.empty() && !(fault && fault->split_size);
    if (fault) delay += fault->delay;
    Bytes stream;
    if (fault) stream = fault->before;
    Microseconds sent{0};  // when the chunks so far leave
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Bytes frame = frames[i];
        if (fault && frame.size() >= 6) {
            if (fault->recmd) frame[2] = *fault->recmd;
            if (fault->status) frame[3] = *fault->status;
            Restamp(frame);
            if (fault->bad_crc) frame.back() ^= 0x5A;
        }
        stream.insert(stream.end(), frame.begin(), frame.end());
        if (train && i + 1 < frames.size()) {  // each frame of a train leaves on its own
            const Microseconds at = delay + frame_times[i];
            reply.chunks.push_back(Chunk{at - sent, std::move(stream)});
            sent = at;
            stream.clear();
        }
    }
    if (fault) stream.insert(stream.end(), fault->after.begin(), fault->after.end());
    if (stream.empty()) return reply;
    const Microseconds last = delay + (frame_times.empty() ? Microseconds(0) : frame_times.back());
    const std::size_t piece = fault && fault->split_size ? fault->split_size : stream.size();
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        Chunk chunk;
        chunk.delay = at == 0 ? last - sent : Microseconds(fault->split_pause);
        chunk.gap = at != 0;
        const std::size_t end = std::min(stream.size(), at + piece);
        chunk.bytes.assign(stream.begin() + static_cast<std::ptrdiff_t>(at),
                           stream.begin() + static_cast<std::ptrdiff_t>(end));
        reply.chunks.push_back(std::move(chunk));
    }
    return reply;
}

}  // namespace velmora::sim
