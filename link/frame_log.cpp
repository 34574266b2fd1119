/*
 * Turns a frame into one line of hex text and appends it to a log file. ProbeLogSwitch sets a
 * handle's log flag from the presence of a switch file, and WriteFrameLog does nothing for a
 * handle whose flag is clear. The line is built by FormatFrameLogLine, which stars out the
 * password bytes that the exchange state marks in a sent frame.
 */
#include "link/frame_log.h"

#include <cstdio>

#include "link/exchange_state.h"
#include "link/link_table.h"
#include "link/platform.h"

namespace velmora::link {
namespace {

constexpr const char* kSwitchFile = "writelog.txt";
// Time stamp and prefix, three characters per byte of the largest chunk, closing ';'.
constexpr std::size_t kLineCapacity = 32 + 3 * kMaxChunkBytes + 4;
// One buffer serves every call, so two calls to WriteFrameLog must not overlap.
char g_line[kLineCapacity];

bool LogFlagSet(int handle) {
    return handle >= 0 && handle <= kLastTcp && Links().logFlag[handle] != 0;
}

// Whether byte `index` of the frame being logged is a password byte of the request.
bool IsSecret(const std::uint8_t* bytes, std::size_t index) {
    // The secret ranges are offsets into tx, so they mean something only when the logged bytes are
    // that very buffer.
    const ExchangeState& exchange = Exchange();
    if (bytes != exchange.tx) return false;
    for (std::size_t i = 0; i < exchange.txSecretCount; ++i) {
        const ByteRange& range = exchange.txSecrets[i];
        // The end is exclusive: begin 4 with length 4 covers bytes 4 to 7.
        if (index >= range.begin && index < static_cast<std::size_t>(range.begin) + range.length)
            return true;
    }
    return false;
}

}  // namespace

std::size_t FormatFrameLogLine(char* line, std::size_t size, int hour, int minute, int second,
                               int millisecond, FrameDirection direction, const std::uint8_t* bytes,
                               int count) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char prefix = direction == FrameDirection::Sent ? 'W' : 'R';
    int written = std::snprintf(line, size, "[%02d:%02d:%02d %03d]; %c ; ", hour, minute, second,
                                millisecond, prefix);
    // snprintf returns the length it wanted, so a value of size or more means the prefix was cut;
    // the caller then gets an empty line and 0.
    if (written < 0 || static_cast<std::size_t>(written) >= size) {
        if (size != 0) line[0] = '\0';
        return 0;
    }
    std::size_t at = static_cast<std::size_t>(written);
    const bool masks = direction == FrameDirection::Sent;
    // Three characters per byte, keeping room for the closing "; " and the line end.
    for (int i = 0; i < count && at + 3 + 3 < size; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (masks && IsSecret(bytes, index)) {
            line[at++] = '*';
            line[at++] = '*';
        } else {
            // High nibble first: bytes 04 FF come out as "04 FF ". A frame too long for the line
            // is cut at a whole byte.
            line[at++] = kHex[bytes[index] >> 4];
            line[at++] = kHex[bytes[index] & 0x0F];
        }
        line[at++] = ' ';
    }
    if (at + 3 < size) {
        line[at++] = ';';
        line[at++] = ' ';
        line[at++] = '\n';
    }
    line[at] = '\0';
    return at;
}

void WriteFrameLog(FrameDirection direction, const std::uint8_t* bytes, int count, int handle) {
    if (bytes == nullptr || !LogFlagSet(handle)) return;
    os::Platform& platform = os::Current();
    const os::LocalTime now = platform.Now();
    char name[32];
    // The name goes down to the minute, so frames logged in different minutes land in different
    // files.
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d.log", now.year % 100, now.month, now.day,
                  now.hour, now.minute);
    const std::size_t length =
        FormatFrameLogLine(g_line, sizeof g_line, now.hour, now.minute, now.second, now.millisecond,
                           direction, bytes, count);
    platform.FileAppendLine(name, g_line, length);
}

void ProbeLogSwitch(int handle) {
    if (handle < 0 || handle > kLastTcp) return;
    // WriteFrameLog looks at the flag and not at the file, so adding or removing the file has no
    // effect on a handle until this runs for it again.
    Links().logFlag[handle] = os::Current().FileReadable(kSwitchFile) ? 1 : 0;
}

}  // namespace velmora::link
