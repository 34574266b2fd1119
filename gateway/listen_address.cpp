/*
 * Turns listen text into host and port, tells loopback hosts from others, builds the console URL
 * and validates the access token. The functions share no state; ReadTokenFile hands its line to
 * CheckToken, so a token from a file meets the same rules as any other. ParseListen and the token
 * functions report bad input by exception.
 */
#include "gateway/listen_address.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace velmora::gateway {

ListenAddress ParseListen(const std::string& text) {
    ListenAddress address;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            throw std::invalid_argument("'" + text + "' is not [IPV6]:PORT");
        }
        // For "[::1]:8080" close is 4, so the host is the three characters from 1 and the port
        // starts at 6.
        address.host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // The last colon splits host from port, so an unbracketed ::1:8080 yields the host ::1 and
        // is refused below with the bracketed form as a hint.
        const auto colon = text.rfind(':');
        if (colon == std::string::npos) throw std::invalid_argument("'" + text + "' has no :PORT");
        address.host = colon == 0 ? "127.0.0.1" : text.substr(0, colon);
        port = text.substr(colon + 1);
        if (address.host.find(':') != std::string::npos) {
            throw std::invalid_argument("write an IPv6 address in brackets: [" + address.host +
                                        "]:" + port);
        }
    }
    // The length and digit tests come first so that std::stoi neither throws nor overflows: at
    // most 99999 reaches it. Port 0 passes.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535) {
        throw std::invalid_argument("'" + port + "' is not a port number (0-65535)");
    }
    address.port = std::stoi(port);
    return address;
}

// Works on the text alone, without a name lookup, so a host name other than localhost counts as
// not loopback.
bool IsLoopback(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
        return std::memcmp(&v6, &loopback, sizeof v6) == 0;
    }
    return false;
}

std::string ConsoleUrl(const ListenAddress& address) {
    std::string host = address.host;
    if (host == "0.0.0.0") host = "127.0.0.1";
    if (host == "::") host = "::1";
    // Comes after the replacements, since the ::1 put in for :: needs brackets as well.
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(address.port) + "/";
}

std::string CheckToken(std::string token, const std::string& source) {
    const auto first = token.find_first_not_of(" \t\r\n");
    const auto last = token.find_last_not_of(" \t\r\n");
    // A blank token has no first character to keep; it becomes empty and fails the length test,
    // which counts the trimmed text.
    token = first == std::string::npos ? "" : token.substr(first, last - first + 1);
    if (token.size() < 16) {
        throw std::runtime_error(source +
                                 ": the token needs at least 16 characters (try: "
                                 "head -c 32 /dev/urandom | base64 > FILE)");
    }
    for (const char c : token) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where it is unsigned, they fail the second.
        if (c < 0x21 || c > 0x7E) {
            throw std::runtime_error(source + ": the token must be printable ASCII without spaces");
        }
    }
    return token;
}

std::string ReadTokenFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read the token file " + path + ": " +
                                 std::strerror(errno));
    }
    std::string line;
    std::getline(file, line);
    return CheckToken(line, "token file " + path);
}

}  // namespace velmora::gateway
