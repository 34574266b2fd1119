#include "link/frame_log.h"

#include <cstdio>

#include <velmora.h>

#include "link/exchange_context.h"
#include "link/exchange_state.h"
#include "link/link_table.h"
#include "link/platform.h"

namespace velmora::link {
namespace {

constexpr const char* kSwitchFile = "writelog.txt";
// Time stamp and prefix, three characters per byte of the largest chunk, closing ';'.
constexpr std::size_t kLineCapacity = 32 + 3 * kMaxChunkBytes + 4;
char g_line[kLineCapacity];
VelmoraFrameTrace g_trace = nullptr;
void* g_traceContext = nullptr;

bool LogFlagSet(int handle) {
    return handle >= 0 && handle <= kLastTcp && Links().logFlag[handle] != 0;
}

// Whether byte `index` of the frame being logged is a password byte of the request.
bool IsSecret(const std::uint8_t* bytes, std::size_t index) {
    const ExchangeState& exchange = Exchange();
    if (bytes != exchange.tx) return false;
    for (std::size_t i = 0; i < exchange.txSecretCount; ++i) {
        const ByteRange& range = exchange.txSecrets[i];
        if (index >= range.begin && index < static_cast<std::size_t>(range.begin) + range.length)
            return true;
    }
    return false;
}

}  // namespace

std::size_t FormatFrameBytes(char* text, std::size_t size, FrameDirection direction,
                             const std::uint8_t* bytes, int count) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool masks = direction == FrameDirection::Sent;
    std::size_t at = 0;
    for (int i = 0; i < count && at + 3 < size; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (masks && IsSecret(bytes, index)) {
            text[at++] = '*';
            text[at++] = '*';
        } else {
            text[at++] = kHex[bytes[index] >> 4];
            text[at++] = kHex[bytes[index] & 0x0F];
        }
        text[at++] = ' ';
    }
    if (size != 0) text[at < size ? at : size - 1] = '\0';
    return at;
}

std::size_t FormatFrameLogLine(char* line, std::size_t size, int hour, int minute, int second,
                               int millisecond, FrameDirection direction, const std::uint8_t* bytes,
                               int count) {
    const char prefix = direction == FrameDirection::Sent ? 'W' : 'R';
    const int written = std::snprintf(line, size, "[%02d:%02d:%02d %03d]; %c ; ", hour, minute,
                                      second, millisecond, prefix);
    if (written < 0 || static_cast<std::size_t>(written) >= size) {
        if (size != 0) line[0] = '\0';
        return 0;
    }
    std::size_t at = static_cast<std::size_t>(written);
    // The bytes keep room for the closing "; " and the line end, so every line ends.
    constexpr std::size_t kClosing = 3;
    const std::size_t room = size - at > kClosing ? size - at - kClosing : 0;
    at += FormatFrameBytes(line + at, room, direction, bytes, count);
    if (at + 3 < size) {
        line[at++] = ';';
        line[at++] = ' ';
        line[at++] = '\n';
    }
    line[at] = '\0';
    return at;
}

void TraceFrame(const ExchangeContext& context, FrameDirection direction, const std::uint8_t* bytes,
                int count) {
    if (!context.tableLink) {
        if (bytes != nullptr && context.frameHook != nullptr)
            context.frameHook(context, direction, bytes, count);
        return;
    }
    if (g_trace == nullptr || bytes == nullptr) return;
    FormatFrameBytes(g_line, sizeof g_line, direction, bytes, count);
    g_trace(g_traceContext, direction == FrameDirection::Sent ? 0 : 1, g_line, count,
            context.link.handle);
}

void WriteFrameLog(const ExchangeContext& context, FrameDirection direction,
                   const std::uint8_t* bytes, int count) {
    TraceFrame(context, direction, bytes, count);
    // A reader's frames go to its own hook (in TraceFrame), never to the process-wide log.
    if (!context.tableLink) return;
    const int handle = context.link.handle;
    if (bytes == nullptr || !LogFlagSet(handle)) return;
    os::Platform& platform = os::Current();
    const os::LocalTime now = platform.Now();
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d.log", now.year % 100, now.month, now.day,
                  now.hour, now.minute);
    const std::size_t length =
        FormatFrameLogLine(g_line, sizeof g_line, now.hour, now.minute, now.second, now.millisecond,
                           direction, bytes, count);
    platform.FileAppendLine(name, g_line, length);
}

void InstallFrameTrace(VelmoraFrameTrace trace, void* context) {
    g_trace = trace;
    g_traceContext = context;
}

void ProbeLogSwitch(int handle) {
    if (handle < 0 || handle > kLastTcp) return;
    Links().logFlag[handle] = os::Current().FileReadable(kSwitchFile) ? 1 : 0;
}

}  // namespace velmora::link
