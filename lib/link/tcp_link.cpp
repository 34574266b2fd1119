#include "link/tcp_link.h"

#include <algorithm>

#include "link/link_table.h"
#include "link/platform.h"
#include "link/result_codes.h"
#include "link/transport.h"

namespace velmora::link {
namespace {

constexpr int kSendTries = 3;

os::NativeHandle SocketOf(int port) {
    return InSocketTable(port) ? Links().socket[port] : os::kInvalidHandle;
}

// A receive may always start on a TCP handle; without a connection its waits fail and the
// receive ends at its limits.
bool TcpReceivable(const LinkTarget&) {
    return true;
}

int TcpSend(const LinkTarget& link, const std::uint8_t* bytes, std::uint32_t count) {
    const int handle = link.handle;
    return SendTcpFrame(SocketOf(handle), bytes, count);
}

long TcpReadChunk(const LinkTarget& link, std::uint8_t* bytes, std::size_t max,
                  std::uint32_t max_wait_ms) {
    const int handle = link.handle;
    return ReadTcpOnce(handle, bytes, max, std::min(max_wait_ms, kTcpWaitMs));
}

}  // namespace

const Transport kTcpTransport{.receivable = TcpReceivable,
                              .send = TcpSend,
                              .readChunk = TcpReadChunk,
                              .logsSends = true,
                              .sendClearsRxBuffer = true};

int SendTcpFrame(os::NativeHandle socket, const std::uint8_t* bytes, std::uint32_t count) noexcept {
    if (socket == os::kInvalidHandle) return kCommError;
    os::Platform& platform = os::Current();
    // A late answer to an earlier request must not be taken for the answer to this one.
    platform.TcpDiscardPending(socket);
    // A socket with room takes the frame at once; only when it takes nothing is it given up
    // to a second to become writable, and then two more tries. The results are those of
    // waiting first, without a readiness wait in every exchange.
    long sent = platform.TcpSend(socket, bytes, count);
    if (sent <= 0) {
        if (platform.TcpWaitWritable(socket, kTcpWaitMs) != os::Wait::Ready) return kCommError;
        for (int attempt = 1; attempt < kSendTries && sent <= 0; ++attempt) {
            sent = platform.TcpSend(socket, bytes, count);
        }
    }
    return sent > 0 ? kOk : kCommError;
}

int ConnectTcp(int port, const char* ipv4) noexcept {
    // A socket still held in the entry would be lost when the new one replaces it.
    CloseTcp(port);
    const os::NativeHandle socket =
        os::Current().TcpConnect(ipv4, static_cast<std::uint16_t>(port), kTcpWaitMs);
    Links().socket[port] = socket;
    return socket != os::kInvalidHandle ? kOk : kCommError;
}

void CloseTcp(int port) noexcept {
    LinkTable& links = Links();
    if (links.socket[port] != os::kInvalidHandle) os::Current().TcpClose(links.socket[port]);
    links.socket[port] = os::kInvalidHandle;
}

long ReadTcpOnce(int port, std::uint8_t* bytes, std::size_t max, std::uint32_t wait_ms) noexcept {
    return ReadSocketOnce(SocketOf(port), bytes, max, wait_ms);
}

long ReadSocketOnce(os::NativeHandle socket, std::uint8_t* bytes, std::size_t max,
                    std::uint32_t wait_ms) noexcept {
    if (socket == os::kInvalidHandle) return kTcpNotReadable;
    os::Platform& platform = os::Current();
    if (platform.TcpWaitReadable(socket, wait_ms) != os::Wait::Ready) return kTcpNotReadable;
    return platform.TcpReceive(socket, bytes, max);
}

}  // namespace velmora::link
