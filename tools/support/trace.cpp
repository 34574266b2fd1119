#include "support/trace.h"

#include <velmora.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace velmora::tool {
namespace {

std::atomic<long> g_frames_sent{0};
std::atomic<bool> g_print{false};
std::mutex g_received_mutex;
std::vector<unsigned char> g_received;
constexpr std::size_t kReceivedKept = 64;

// Notes the bytes of a chunk ("11 00 21 ** "): password bytes show as ** and count as 0.
void NoteReceived(const char* hex) {
    const std::lock_guard<std::mutex> lock(g_received_mutex);
    // Each byte takes three characters, so "11 00 21 " yields three bytes.
    for (const char* at = hex; at[0] != '\0' && at[1] != '\0'; at += 3) {
        if (g_received.size() >= kReceivedKept) break;
        g_received.push_back(
            static_cast<unsigned char>(std::strtoul(std::string(at, 2).c_str(), nullptr, 16)));
        // Without a trailing space, the step of three would jump past the terminator and read
        // beyond the string.
        if (at[2] == '\0') break;
    }
}

void PrintLine(int direction, const char* hex, const char* note) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    int length = static_cast<int>(std::strlen(hex));
    while (length > 0 && hex[length - 1] == ' ')
        --length;
    std::fprintf(stderr, "%02d:%02d:%02d.%03d %c %.*s%s\n", local.tm_hour, local.tm_min,
                 local.tm_sec, static_cast<int>(millis), direction == 0 ? '>' : '<', length, hex,
                 note);
}

void NoteFrame(int direction, const char* hex, const char* note) {
    if (direction == 0) {
        g_frames_sent.fetch_add(1);
        // The lock is confined to this branch because NoteReceived takes the same non-recursive
        // mutex itself.
        const std::lock_guard<std::mutex> lock(g_received_mutex);
        g_received.clear();
    } else {
        NoteReceived(hex);
    }
    if (g_print.load()) PrintLine(direction, hex, note);
}

void OnFrame(void*, int direction, const char* hex, int, int) {
    NoteFrame(direction, hex, "");
}

}  // namespace

void InstallTrace(bool print) {
    // Set before the callback is registered, so the first reported frame already follows the
    // choice.
    g_print.store(print);
    SetFrameTrace(OnFrame, nullptr);
}

void ReaderTrace::Note(int direction, const std::uint8_t* bytes, std::size_t count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (direction == 0) {
        received_.clear();
        sent_ = true;
        return;
    }
    const std::size_t room = kReceivedKept - std::min(received_.size(), kReceivedKept);
    received_.insert(received_.end(), bytes, bytes + std::min(count, room));
}

bool ReaderTrace::Sent() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

std::vector<unsigned char> ReaderTrace::ReceivedSinceSend() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void OnReaderFrame(void* user, int direction, const std::uint8_t* bytes, std::size_t count,
                   int masked) {
    // A null user skips only the per-reader record; the frame still reaches the global count and
    // printing.
    if (user != nullptr) static_cast<ReaderTrace*>(user)->Note(direction, bytes, count);
    std::string hex;
    hex.reserve(count * 3);
    // Two hex digits, a space and the terminator fill this exactly.
    char byte[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(byte, sizeof byte, "%02X ", bytes[i]);
        hex += byte;
    }
    // The reader API zeroes the password bytes of the frames it traces.
    NoteFrame(direction, hex.c_str(), masked != 0 ? "   (password bytes masked as 00)" : "");
}

bool TracePrinting() {
    return g_print.load();
}

long FramesSent() {
    return g_frames_sent.load();
}

std::vector<unsigned char> ReceivedSinceSend() {
    const std::lock_guard<std::mutex> lock(g_received_mutex);
    return g_received;
}

}  // namespace velmora::tool
