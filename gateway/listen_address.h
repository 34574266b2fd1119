// The address the gateway listens on, and the token that guards it.
#pragma once

#include <string>

namespace velmora::gateway {

struct ListenAddress {
    std::string host;  // "127.0.0.1", "::1", "0.0.0.0", "localhost", ...
    int port = 0;
};

// "HOST:PORT", "[IPV6]:PORT" or ":PORT" (loopback); throws std::invalid_argument saying why.
ListenAddress ParseListen(const std::string& text);
// 127.0.0.0/8, ::1 and "localhost": nothing off this machine can reach it.
bool IsLoopback(const std::string& host);
// The URL of the console for people to open ("http://127.0.0.1:8080/").
std::string ConsoleUrl(const ListenAddress& address);

// The token from a file (first line, surrounding white space removed). Throws
// std::runtime_error naming the file when it cannot be read or the token is too short to be
// safe (fewer than 16 characters).
std::string ReadTokenFile(const std::string& path);
// Checks a token from the environment the same way; `source` names it in the message.
std::string CheckToken(std::string token, const std::string& source);

}  // namespace velmora::gateway
