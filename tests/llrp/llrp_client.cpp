/*
 * Wraps one TCP socket so that a test can exchange LLRP messages with a server on the same
 * machine. The helpers at the top give both socket APIs the same shape for the class below.
 * Received bytes collect in buffer_ until a whole message is there, because TCP keeps no message
 * boundaries. Next does all the reading, and ConnectionStatus goes through it.
 */
#include "tests/llrp/llrp_client.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velmora::llrp::testing {
namespace {

#ifdef _WIN32
SOCKET Socket(std::uintptr_t handle) {
    return static_cast<SOCKET>(handle);
}

// Each client holds one reference to Windows Sockets.
std::uintptr_t Open() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    return static_cast<std::uintptr_t>(::socket(AF_INET, SOCK_STREAM, 0));
}

void Close(std::uintptr_t handle) {
    ::closesocket(Socket(handle));
    WSACleanup();
}

bool Readable(std::uintptr_t handle, int timeout_ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Socket(handle), &readable);
    // select takes seconds and microseconds apart: 1500 ms becomes 1 s and 500000 us. Windows
    // ignores its first argument.
    timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    return ::select(0, &readable, nullptr, nullptr, &limit) > 0;
}

long Write(std::uintptr_t handle, const std::vector<std::uint8_t>& bytes) {
    return ::send(Socket(handle), reinterpret_cast<const char*>(bytes.data()),
                  static_cast<int>(bytes.size()), 0);
}

long Read(std::uintptr_t handle, std::uint8_t* buffer, std::size_t size) {
    return ::recv(Socket(handle), reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
}
#else
int Socket(int handle) {
    return handle;
}

int Open() {
    return ::socket(AF_INET, SOCK_STREAM, 0);
}

void Close(int handle) {
    ::close(handle);
}

bool Readable(int handle, int timeout_ms) {
    pollfd wait{handle, POLLIN, 0};
    // A closed connection also counts as ready, so the recv that follows can report it; a timeout
    // or a poll error gives false.
    return ::poll(&wait, 1, timeout_ms) > 0;
}

long Write(int handle, const std::vector<std::uint8_t>& bytes) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error, where SIGPIPE could end
    // the whole test process.
    return ::send(handle, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

long Read(int handle, std::uint8_t* buffer, std::size_t size) {
    return ::recv(handle, buffer, size, 0);
}
#endif

}  // namespace

Client::Client(std::uint16_t port) : handle_(Open()) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ =
        ::connect(Socket(handle_), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

Client::~Client() {
    Close(handle_);
}

bool Client::Send(const std::vector<std::uint8_t>& bytes) {
    return Write(handle_, bytes) == static_cast<long>(bytes.size());
}

std::optional<Decoded> Client::Next(int timeout_ms) {
    while (true) {
        // Checked before waiting, since one recv may have brought several messages; an incomplete
        // one stays in buffer_ for the next pass or call.
        if (const auto header = ReadHeader(buffer_); header && buffer_.size() >= header->length) {
            Decoded decoded = DecodeMessage(std::span(buffer_).first(header->length));
            buffer_.erase(buffer_.begin(), buffer_.begin() + header->length);
            return decoded;
        }
        // The timeout starts afresh on each wait, so a message that comes in pieces may take
        // longer than timeout_ms in total.
        if (!Readable(handle_, timeout_ms)) return std::nullopt;
        std::uint8_t chunk[65536];
        const long n = Read(handle_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
}

std::uint16_t Client::ConnectionStatus() {
    const auto event = Next();
    // Whatever message Next took is used up even when it is a different one, so this has to be the
    // first read after connecting.
    if (!event || !event->message) return 0xFFFF;
    const Element* data = event->message->Find(par::ReaderEventNotificationData);
    const Element* attempt = data != nullptr ? data->Find(par::ConnectionAttemptEvent) : nullptr;
    return attempt != nullptr ? static_cast<std::uint16_t>(attempt->Get("Status")) : 0xFFFF;
}

}  // namespace velmora::llrp::testing
