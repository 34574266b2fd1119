// "host:port" or "[host]:port" of a peer's address, for the POSIX and the Windows sockets alike
// (both give inet_ntop and sockaddr_storage).
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdio>
#include <string>

namespace velmora::llrp::net {

inline std::string PeerName(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = "?";
    char name[INET6_ADDRSTRLEN + 16];
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
        std::snprintf(name, sizeof name, "%s:%u", host, static_cast<unsigned>(ntohs(v4.sin_port)));
    } else {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
        std::snprintf(name, sizeof name, "[%s]:%u", host,
                      static_cast<unsigned>(ntohs(v6.sin6_port)));
    }
    return name;
}

}  // namespace velmora::llrp::net
