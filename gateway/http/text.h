// Text helpers of the HTTP server: case-blind comparison, percent-decoding, and making
// bytes from a client safe to put into JSON or a log line.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velmora::gateway::http {

inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool EqualIgnoringCase(std::string_view a, std::string_view b);
std::string_view TrimSpace(std::string_view text);

// %XX to its byte (a bad escape stays as it is); `plus_is_space` for query strings.
std::string PercentDecode(std::string_view text, bool plus_is_space);
// "a=1&b=x%20y" to its decoded pairs.
std::multimap<std::string, std::string> ParseQuery(std::string_view query);

// The text with every byte sequence that is not well-formed UTF-8 (overlong forms,
// surrogates, stray continuation bytes, ...) replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
// For a log line: printable ASCII as it is, every other byte as \xNN.
std::string Printable(std::string_view text, std::size_t max_length = 200);

}  // namespace velmora::gateway::http
