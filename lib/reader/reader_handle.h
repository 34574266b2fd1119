// What a velmora_reader is: its URI, its own link, exchange state and lock, and what the
// last failing call found. Every operation runs the very commands of the C interface
// (velmora::commands) on this reader's context (link/exchange_context.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <velmora/reader.h>

#include "link/exchange_context.h"
#include "link/exchange_state.h"
#include "link/receive_policy.h"
#include "link/transport.h"
#include "reader/error_kind.h"
#include "reader/reader_link.h"
#include "reader/uri.h"

struct velmora_reader {
    std::string uri;
    velmora::reader::ReaderUri parsed;
    std::recursive_mutex mutex;
    std::unique_ptr<velmora::reader::ReaderLink> link;
    velmora::LinkKind linkKind = velmora::LinkKind::Serial;
    // The commands' exchange state, link and frame hook, bound to the present link.
    velmora::link::ExchangeContext context{};
    velmora::link::Transport transport{};
    std::uint8_t address = 0xFF;
    std::atomic<int> linkState{VELMORA_LINK_CLOSED};
    velmora_reader_info info{};

    // What the call in progress found.
    bool sent = false;
    std::uint32_t received = 0;
    std::uint8_t receivedStart[velmora::reader::kReceivedSampleBytes]{};  // the first bytes
    std::uint32_t tagError = 0xFFFFFFFFu;
    velmora_error_detail last{};  // of the last call on any thread
    // The last call's detail per calling thread, so that a call's detail is never that of a
    // call another thread (the watch's, say) made meanwhile; the threads used longest ago
    // give up their slot first.
    struct ThreadDetail {
        std::thread::id thread;
        std::uint64_t used = 0;
        velmora_error_detail detail{};
    };
    static constexpr std::size_t kThreadDetails = 32;
    ThreadDetail threadDetails[kThreadDetails]{};
    std::uint64_t detailClock = 0;

    velmora_trace_fn trace = nullptr;
    void* traceUser = nullptr;
    velmora_watch* watch = nullptr;

    velmora::link::ExchangeState exchange{};
    std::uint8_t atWorkArea[velmora::link::receive::kAtWorkArea]{};
    std::uint8_t tagData[velmora::link::receive::kCapacity]{};      // one answer's tag data
    std::uint8_t activeBytes[velmora::link::receive::kCapacity]{};  // active-mode frames
    std::size_t activeLength = 0;                                   // ... not yet taken
};

namespace velmora::reader {

using ReaderLock = std::unique_lock<std::recursive_mutex>;

// Binds `reader`'s context and transport to its present link.
void BindLink(velmora_reader& reader, std::unique_ptr<ReaderLink> link);

// Runs `command` (a call of the commands, given the reader's address byte, context and tag
// error code). The caller holds the reader's lock and has checked that a link is there. The
// C interface's result.
template <typename Command>
int RunCommand(velmora_reader& reader, Command&& command) {
    reader.sent = false;
    reader.received = 0;
    reader.tagError = 0xFFFFFFFFu;
    reader.exchange.lastWait = {};
    reader.link->ClearLost();
    return command(&reader.address, reader.context, &reader.tagError);
}

// After RunCommand: VELMORA_SUCCESS for result 0, else the error kind, with the reader's
// last error detail filled in (and the link state LOST when the link was lost).
int Conclude(velmora_reader& reader, int result, std::uint8_t command);

// A failure found before anything was sent (a refused parameter, no link). The caller
// holds the reader's lock; RefuseUnlocked takes it (and gives PARAMETER for a null reader).
int Refuse(velmora_reader& reader, int kind, const char* message);
int RefuseUnlocked(velmora_reader* reader, int kind, const char* message);

// Locks the reader; false (and the kind in *status) when its link is closed or lost.
bool UsableLink(velmora_reader& reader, ReaderLock* lock, int* status);

// Locks the reader; false (and the kind in *status) when it cannot be used: a null reader
// (PARAMETER), or a closed or lost link.
inline bool Usable(velmora_reader* reader, ReaderLock* lock, int* status) {
    if (reader == nullptr) {
        *status = VELMORA_ERROR_PARAMETER;
        return false;
    }
    return UsableLink(*reader, lock, status);
}

// One command that needs nothing but the reader's address byte and handle: locks, runs
// `command(address, context)` on the reader's context, concludes with `code` as its Cmd.
template <typename Command>
int RunSimple(velmora_reader* reader, std::uint8_t code, Command&& command) {
    ReaderLock lock;
    int status = 0;
    if (!Usable(reader, &lock, &status)) return status;
    const int result =
        RunCommand(*reader, [&](unsigned char* address, const link::ExchangeContext& context,
                                std::uint32_t*) { return command(address, context); });
    return Conclude(*reader, result, code);
}

// Records `detail` as the last call's detail, for the calling thread and for the reader. The
// caller holds the reader's lock.
void RecordDetail(velmora_reader& reader, const velmora_error_detail& detail);
// The calling thread's last detail on `reader` (the reader's last when this thread made no
// call on it). The caller holds the reader's lock.
velmora_error_detail DetailForThisThread(const velmora_reader& reader);

// Milliseconds since 1970-01-01 UTC.
std::int64_t WallClockMs() noexcept;

// Reads the identification into reader.info. The C interface's result.
int Identify(velmora_reader& reader);

}  // namespace velmora::reader
