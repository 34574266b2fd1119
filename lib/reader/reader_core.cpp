// Opening, closing and reconnecting readers; their context, trace and error details.
#include <chrono>
#include <cstring>
#include <thread>

#include <velmora.h>

#include "commands/commands.h"
#include "link/frame_log.h"
#include "link/link_table.h"
#include "reader/error_kind.h"
#include "reader/reader_handle.h"
#include "reader/watch_control.h"

namespace velmora::reader {
namespace {

velmora_reader& Owner(const link::LinkTarget& link) {
    return *static_cast<velmora_reader*>(link.owner);
}

bool AlwaysReceivable(const link::LinkTarget&) {
    return true;
}

int SendOnOwner(const link::LinkTarget& link, const std::uint8_t* bytes, std::uint32_t count) {
    velmora_reader& reader = Owner(link);
    reader.sent = true;
    return reader.link->Send(bytes, count);
}

long ReadOnOwner(const link::LinkTarget& link, std::uint8_t* bytes, std::size_t max,
                 std::uint32_t max_wait_ms) {
    return Owner(link).link->ReadChunk(bytes, max, max_wait_ms);
}

// The reader API says a lost link at once; the C interface's links wait out their limits.
bool GoneOnOwner(const link::LinkTarget& link) {
    return Owner(link).link->lost();
}

// Counts what came and hands every frame to the reader's trace, password bytes zeroed.
void FrameHook(const velmora::link::ExchangeContext& context, link::FrameDirection direction,
               const std::uint8_t* bytes, int count) {
    velmora_reader& reader = Owner(context.link);
    if (direction == link::FrameDirection::Received && count > 0) {
        const auto n = static_cast<std::uint32_t>(count);
        for (std::uint32_t i = 0; i < n && reader.received + i < kReceivedSampleBytes; ++i) {
            reader.receivedStart[reader.received + i] = bytes[i];
        }
        reader.received += n;
    }
    if (reader.trace == nullptr || count < 0) return;
    const int dir = direction == link::FrameDirection::Sent ? 0 : 1;
    const link::ExchangeState& exchange = reader.exchange;
    if (direction != link::FrameDirection::Sent || bytes != exchange.tx ||
        exchange.txSecretCount == 0) {
        reader.trace(reader.traceUser, dir, bytes, static_cast<std::size_t>(count), 0);
        return;
    }
    std::uint8_t masked[link::kTxBufferSize];
    const auto n = static_cast<std::size_t>(count) < sizeof masked ? static_cast<std::size_t>(count)
                                                                   : sizeof masked;
    std::memcpy(masked, bytes, n);
    for (std::size_t i = 0; i < exchange.txSecretCount; ++i) {
        const link::ByteRange& range = exchange.txSecrets[i];
        for (std::size_t b = range.begin; b < range.begin + range.length && b < n; ++b) {
            masked[b] = 0x00;
        }
    }
    reader.trace(reader.traceUser, dir, masked, n, 1);
}

// The receive rules a reader's link follows: TCP's, USB's, or (serial and the simulated
// reader) the serial ones.
LinkKind ReceiveKindFor(LinkKind kind) {
    return kind == LinkKind::Sim ? LinkKind::Serial : kind;
}

// Opens the link and identifies the reader on it; the kind, with `detail` on failure.
int Connect(velmora_reader& reader, velmora_error_detail* detail) {
    std::unique_ptr<ReaderLink> link = reader.link ? reader.link->Reopen() : nullptr;
    reader.link.reset();
    if (link == nullptr) link = OpenLink(reader.parsed, detail);
    if (link == nullptr) return detail != nullptr ? detail->kind : VELMORA_ERROR_LINK_CLOSED;
    BindLink(reader, std::move(link));
    const int result = Identify(reader);
    if (result != 0) {
        const int kind = Conclude(reader, result, 0x21);
        velmora_error_detail found = DetailForThisThread(reader);
        if (kind == VELMORA_ERROR_NO_ANSWER) {
            std::snprintf(found.message, sizeof found.message,
                          "no reader answered on the %s link %s; check that it is powered, "
                          "the address (?address=) and, on serial, the baud rate (?baud=)",
                          LinkKindName(reader.linkKind), reader.uri.c_str());
            RecordDetail(reader, found);
        }
        if (detail != nullptr) *detail = found;
        reader.link.reset();
        return kind;
    }
    reader.linkState = VELMORA_LINK_CONNECTED;
    return VELMORA_SUCCESS;
}

}  // namespace

void BindLink(velmora_reader& reader, std::unique_ptr<ReaderLink> link) {
    reader.linkKind = link->type();
    reader.transport = link::Transport{.receivable = AlwaysReceivable,
                                       .send = SendOnOwner,
                                       .readChunk = ReadOnOwner,
                                       .logsSends = true,
                                       .chunkBytes = link->ChunkBytes(),
                                       .sendClearsRxBuffer = reader.linkKind == LinkKind::Tcp,
                                       .gone = GoneOnOwner};
    // No handle: the reader's link is not in the link table.
    reader.context = link::ExchangeContext{.exchange = &reader.exchange,
                                           .atWorkArea = reader.atWorkArea,
                                           .link = {.handle = -1,
                                                    .kind = ReceiveKindFor(reader.linkKind),
                                                    .transport = &reader.transport,
                                                    .owner = &reader},
                                           .tableLink = false,
                                           .frameHook = FrameHook};
    reader.link = std::move(link);
}

void RecordDetail(velmora_reader& reader, const velmora_error_detail& detail) {
    reader.last = detail;
    const std::thread::id self = std::this_thread::get_id();
    velmora_reader::ThreadDetail* slot = &reader.threadDetails[0];
    for (velmora_reader::ThreadDetail& candidate : reader.threadDetails) {
        if (candidate.used != 0 && candidate.thread == self) {
            slot = &candidate;
            break;
        }
        if (candidate.used < slot->used) slot = &candidate;
    }
    slot->thread = self;
    slot->used = ++reader.detailClock;
    slot->detail = detail;
}

velmora_error_detail DetailForThisThread(const velmora_reader& reader) {
    const std::thread::id self = std::this_thread::get_id();
    for (const velmora_reader::ThreadDetail& slot : reader.threadDetails) {
        if (slot.used != 0 && slot.thread == self) return slot.detail;
    }
    return reader.last;
}

int Conclude(velmora_reader& reader, int result, std::uint8_t command) {
    if (result == 0) {
        velmora_error_detail none{};
        none.reader_status = -1;
        none.tag_error = -1;
        RecordDetail(reader, none);
        return VELMORA_SUCCESS;
    }
    Failure failure;
    failure.result = result;
    failure.sent = reader.sent;
    failure.bytesReceived = reader.received;
    std::memcpy(failure.receivedStart, reader.receivedStart, sizeof failure.receivedStart);
    failure.wait = reader.exchange.lastWait;
    failure.tagError = reader.tagError;
    failure.linkClosed = reader.link != nullptr && reader.link->lost();
    failure.link = reader.linkKind;
    failure.command = command;
    velmora_error_detail detail{};
    Describe(failure, &detail);
    RecordDetail(reader, detail);
    if (detail.kind == VELMORA_ERROR_LINK_CLOSED && reader.watch == nullptr) {
        reader.linkState = VELMORA_LINK_LOST;
    }
    return detail.kind;
}

int Refuse(velmora_reader& reader, int kind, const char* message) {
    velmora_error_detail detail{};
    DescribeKind(kind, message, &detail);
    RecordDetail(reader, detail);
    return kind;
}

int RefuseUnlocked(velmora_reader* reader, int kind, const char* message) {
    if (reader == nullptr) return VELMORA_ERROR_PARAMETER;
    const ReaderLock lock(reader->mutex);
    return Refuse(*reader, kind, message);
}

bool UsableLink(velmora_reader& reader, ReaderLock* lock, int* status) {
    *lock = ReaderLock(reader.mutex);
    if (reader.link == nullptr) {
        *status = Refuse(reader, VELMORA_ERROR_LINK_CLOSED,
                         "the link is closed or lost; velmora_reconnect() reopens it");
        return false;
    }
    return true;
}

std::int64_t WallClockMs() noexcept {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int Identify(velmora_reader& reader) {
    unsigned short version = 0;
    unsigned char d[10] = {};
    const int result = RunCommand(
        reader,
        [&](unsigned char* address, const velmora::link::ExchangeContext& context, std::uint32_t*) {
            return velmora::commands::GetReaderInformation(address, &version, &d[0], &d[1], &d[2],
                                                           &d[3], &d[4], &d[5], &d[6], &d[7], &d[8],
                                                           &d[9], context);
        });
    if (result != 0) return result;
    velmora_reader_info& info = reader.info;
    std::memcpy(info.raw, &version, 2);
    std::memcpy(info.raw + 2, d, sizeof d);
    info.address = reader.address;
    info.firmware_major = info.raw[0];
    info.firmware_minor = info.raw[1];
    info.reader_type = d[0];
    info.protocols = d[1];
    info.region = static_cast<std::uint8_t>(((d[2] & 0xC0) >> 4) | ((d[3] & 0xC0) >> 6));
    info.highest_channel = d[2] & 0x3F;
    info.lowest_channel = d[3] & 0x3F;
    info.power_dbm = d[4];
    info.scan_time_ms = static_cast<std::uint16_t>(d[5] * 100);
    info.antenna_mask = d[6];
    info.beep = d[7];
    static constexpr std::uint32_t kRates[] = {9600, 19200, 38400, 57600, 57600, 57600, 115200};
    info.baud = d[8] < 7 ? kRates[d[8]] : 0;
    info.comm_type = d[9];
    return 0;
}

}  // namespace velmora::reader

using namespace velmora::reader;

int velmora_open(const char* uri, velmora_reader** reader, velmora_error_detail* detail) {
    return velmora_open_traced(uri, nullptr, nullptr, reader, detail);
}

int velmora_open_traced(const char* uri, velmora_trace_fn trace, void* user,
                        velmora_reader** reader, velmora_error_detail* detail) {
    if (reader == nullptr) return VELMORA_ERROR_PARAMETER;
    *reader = nullptr;
    if (uri == nullptr) {
        DescribeKind(VELMORA_ERROR_PARAMETER, "no URI given", detail);
        return VELMORA_ERROR_PARAMETER;
    }
    auto opened = std::make_unique<velmora_reader>();
    opened->uri = uri;
    std::string message;
    if (!ParseReaderUri(uri, &opened->parsed, &message)) {
        DescribeKind(VELMORA_ERROR_URI, ("URI '" + opened->uri + "': " + message).c_str(), detail);
        return VELMORA_ERROR_URI;
    }
    opened->address = opened->parsed.address;
    opened->trace = trace;
    opened->traceUser = user;
    velmora_error_detail local{};
    const int status = Connect(*opened, detail != nullptr ? detail : &local);
    if (status != VELMORA_SUCCESS) return status;
    if (detail != nullptr) std::memset(detail, 0, sizeof *detail);
    *reader = opened.release();
    return VELMORA_SUCCESS;
}

int velmora_check_uri(const char* uri, velmora_error_detail* detail) {
    if (uri == nullptr) {
        DescribeKind(VELMORA_ERROR_PARAMETER, "no URI given", detail);
        return VELMORA_ERROR_PARAMETER;
    }
    ReaderUri parsed;
    std::string message;
    if (!ParseReaderUri(uri, &parsed, &message)) {
        DescribeKind(VELMORA_ERROR_URI, ("URI '" + std::string(uri) + "': " + message).c_str(),
                     detail);
        return VELMORA_ERROR_URI;
    }
    if (detail != nullptr) {
        std::memset(detail, 0, sizeof *detail);
        detail->reader_status = -1;
        detail->tag_error = -1;
    }
    return VELMORA_SUCCESS;
}

void velmora_close(velmora_reader* reader) {
    if (reader == nullptr) return;
    DetachWatch(*reader);
    {
        const ReaderLock lock(reader->mutex);
        reader->link.reset();
    }
    delete reader;
}

int velmora_last_error(velmora_reader* reader, velmora_error_detail* detail) {
    if (reader == nullptr || detail == nullptr) return VELMORA_ERROR_PARAMETER;
    const ReaderLock lock(reader->mutex);
    *detail = DetailForThisThread(*reader);
    return VELMORA_SUCCESS;
}

const char* velmora_reader_uri(const velmora_reader* reader) {
    return reader != nullptr ? reader->uri.c_str() : nullptr;
}

int velmora_link_state_of(velmora_reader* reader) {
    if (reader == nullptr) return VELMORA_ERROR_PARAMETER;
    return reader->linkState.load();
}

int velmora_reconnect(velmora_reader* reader) {
    if (reader == nullptr) return VELMORA_ERROR_PARAMETER;
    const ReaderLock lock(reader->mutex);
    velmora_error_detail detail{};
    const int status = Connect(*reader, &detail);
    if (status != VELMORA_SUCCESS) {
        RecordDetail(*reader, detail);
        if (reader->watch == nullptr) reader->linkState = VELMORA_LINK_LOST;
    }
    return status;
}

int velmora_set_trace(velmora_reader* reader, velmora_trace_fn trace, void* user) {
    if (reader == nullptr) return VELMORA_ERROR_PARAMETER;
    const ReaderLock lock(reader->mutex);
    reader->trace = trace;
    reader->traceUser = user;
    return VELMORA_SUCCESS;
}
