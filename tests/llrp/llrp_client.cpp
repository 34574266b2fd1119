#include "tests/llrp/llrp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::llrp::testing {

Client::Client(std::uint16_t port) : handle_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(handle_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

Client::~Client() {
    ::close(handle_);
}

bool Client::Send(const std::vector<std::uint8_t>& bytes) {
    return ::send(handle_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

std::optional<Decoded> Client::Next(int timeout_ms) {
    while (true) {
        if (const auto header = ReadHeader(buffer_); header && buffer_.size() >= header->length) {
            Decoded decoded = DecodeMessage(std::span(buffer_).first(header->length));
            buffer_.erase(buffer_.begin(), buffer_.begin() + header->length);
            return decoded;
        }
        pollfd wait{handle_, POLLIN, 0};
        if (::poll(&wait, 1, timeout_ms) <= 0) return std::nullopt;
        std::uint8_t chunk[65536];
        const ssize_t n = ::recv(handle_, chunk, sizeof chunk, 0);
        if (n <= 0) return std::nullopt;
        buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
}

std::uint16_t Client::ConnectionStatus() {
    const auto event = Next();
    if (!event || !event->message) return 0xFFFF;
    const Element* data = event->message->Find(par::ReaderEventNotificationData);
    const Element* attempt = data != nullptr ? data->Find(par::ConnectionAttemptEvent) : nullptr;
    return attempt != nullptr ? static_cast<std::uint16_t>(attempt->Get("Status")) : 0xFFFF;
}

}  // namespace velmora::llrp::testing
