// A reader on a TCP connection of its own: any host the resolver knows, IPv4 or IPv6.
#include <algorithm>
#include <string>

#include "link/platform.h"
#include "link/result_codes.h"
#include "link/tcp_link.h"
#include "reader/reader_link.h"

namespace velmora::reader {
namespace {

// Owns one connected socket from construction to destruction. Sending and reading both report a
// dead connection through MarkLost, so the holder learns of the loss whichever way it shows first.
class TcpReaderLink final : public ReaderLink {
  public:
    explicit TcpReaderLink(os::NativeHandle socket) : socket_(socket) {}
    ~TcpReaderLink() override { os::Current().TcpClose(socket_); }

    LinkKind type() const noexcept override { return LinkKind::Tcp; }

    int Send(const std::uint8_t* bytes, std::uint32_t count) noexcept override {
        const int result = link::SendTcpFrame(socket_, bytes, count);
        // Any result but kOk counts as a lost connection; this link has no send failure that
        // leaves it in use.
        if (result != link::kOk) MarkLost();
        return result;
    }

    long ReadChunk(std::uint8_t* bytes, std::size_t max,
                   std::uint32_t max_wait_ms) noexcept override {
        // A longer wait is cut to kTcpWaitMs, so a quiet return can come before max_wait_ms has
        // passed; a caller that wants to wait longer has to call again.
        const long read =
            link::ReadSocketOnce(socket_, bytes, max, std::min(max_wait_ms, link::kTcpWaitMs));
        // 0: the peer closed; -1: the connection failed. kTcpNotReadable is a quiet wait.
        if (read == 0 || read == -1) MarkLost();
        return read;
    }

  private:
    os::NativeHandle socket_;
};

}  // namespace

// Connects first and wraps the socket only on success, so the link's destructor never gets
// kInvalidHandle from here. On failure it returns nullptr and the reason goes to `detail`, which
// may be null.
std::unique_ptr<ReaderLink> OpenTcpLink(const ReaderUri& uri, velmora_error_detail* detail) {
    os::Platform& platform = os::Current();
    const os::NativeHandle socket =
        platform.TcpConnectHost(uri.host.c_str(), uri.port, link::kTcpWaitMs);
    if (socket == os::kInvalidHandle) {
        // Taken right after the failed connect, before another platform call can replace it.
        const os::OsError error = platform.LastError();
        // An IPv6 address is named in brackets, as the URI writes it.
        const bool ipv6 = uri.host.find(':') != std::string::npos;
        std::string where = "tcp://";
        where.append(ipv6 ? "[" : "").append(uri.host).append(ipv6 ? "]" : "");
        where.append(":").append(std::to_string(uri.port)).append(": ");
        std::string message;
        int kind = VELMORA_ERROR_LINK_CLOSED;
        switch (error.failure) {
            case os::Failure::NotFound:
                kind = VELMORA_ERROR_NOT_FOUND;
                message = where + "no such host or no route to it; check the name or address";
                break;
            case os::Failure::Refused:
                kind = VELMORA_ERROR_LINK_CLOSED;
                message = where +
                          "the connection was refused; check the port and that the "
                          "reader's network module is up";
                break;
            case os::Failure::TimedOut:
                kind = VELMORA_ERROR_NO_ANSWER;
                message =
                    where + "no connection within a second; check the address and the network";
                break;
            // Failures without a text of their own get their status from OpenKindOf, and the
            // message stays general.
            default:
                kind = OpenKindOf(error);
                message = where + "the connection failed";
                break;
        }
        DescribeOpenFailure(kind, message.c_str(), detail);
        // Set after DescribeOpenFailure, so the system's own code stands whatever that call puts
        // in the structure.
        if (detail != nullptr) detail->os_error = error.code;
        return nullptr;
    }
    return std::make_unique<TcpReaderLink>(socket);
}

}  // namespace velmora::reader
