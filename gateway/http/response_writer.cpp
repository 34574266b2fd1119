/*
 * Builds the bytes of an answer from a Response and the Framing of its request. For a stream,
 * ResponseBytes gives the head, StreamChunk each piece and StreamEnd the finish, all with the same
 * Framing so that they agree on chunking.
 */
#include "gateway/http/response_writer.h"

#include <boost/beast/http/status.hpp>
#include <cstdio>

#include "gateway/http/text.h"

namespace velmora::gateway::http {

namespace {
// Header text never carries a line break or a NUL, whatever a route put in it.
void AppendField(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    }
}
}  // namespace

std::string ResponseBytes(const Response& response, const Framing& framing) {
    const int status = response.status >= 100 && response.status <= 999 ? response.status : 500;
    const auto reason = boost::beast::http::obsolete_reason(
        boost::beast::http::int_to_status(static_cast<unsigned>(status)));
    std::string out = framing.version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    out += std::to_string(status) + " ";
    out.append(reason.data(), reason.size());
    out += "\r\n";
    for (const auto& [name, value] : response.headers) {
        // These three are derived from the body and the framing below; a route's own copy could
        // contradict them.
        if (EqualIgnoringCase(name, "Content-Length") ||
            EqualIgnoringCase(name, "Transfer-Encoding") || EqualIgnoringCase(name, "Connection")) {
            continue;
        }
        AppendField(out, name);
        out += ": ";
        AppendField(out, value);
        out += "\r\n";
    }
    const bool stream = response.stream != nullptr;
    // HTTP/1.0 has no chunks, so only closing the connection marks the end of a stream.
    const bool keep_alive = framing.keep_alive && !(stream && framing.version == 10);
    if (stream) {
        if (framing.version != 10) out += "Transfer-Encoding: chunked\r\n";
    } else {
        // For HEAD this is still the size of the body GET would send, though the body is left out.
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    if (!keep_alive) {
        out += "Connection: close\r\n";
    } else if (framing.version == 10) {
        out += "Connection: keep-alive\r\n";
    }
    out += "\r\n";
    if (!stream && !framing.head_only) out += response.body;
    return out;
}

std::string StreamChunk(std::string_view text, const Framing& framing) {
    // An empty piece must send nothing: a chunk of size 0 would end the stream.
    if (framing.version == 10 || text.empty()) return std::string(text);
    char size[20];
    // The size is in hexadecimal: 26 bytes give "1a". Sixteen digits, the line break and the NUL
    // fit in 20.
    std::snprintf(size, sizeof size, "%zx\r\n", text.size());
    std::string out = size;
    out.append(text);
    out += "\r\n";
    return out;
}

std::string StreamEnd(const Framing& framing) {
    return framing.version == 10 ? std::string() : std::string("0\r\n\r\n");
}

std::string ContinueBytes() {
    return "HTTP/1.1 100 Continue\r\n\r\n";
}

}  // namespace velmora::gateway::http
