// An answer to bytes on the wire: the status line, the headers (with Content-Length, or
// chunked for a stream), the body.
#pragma once

#include <string>
#include <string_view>

#include "gateway/http/message.h"

namespace velmora::gateway::http {

struct Framing {
    int version = 11;        // of the request: 10 or 11
    bool keep_alive = true;  // the connection stays open after this answer
    bool head_only = false;  // HEAD: the head of the answer GET would give
};

// The whole answer; for a stream, its head only (the chunks follow with StreamChunk).
std::string ResponseBytes(const Response& response, const Framing& framing);
// One piece of a stream: a chunk on HTTP/1.1, the text itself on HTTP/1.0 (which ends the
// stream by closing).
std::string StreamChunk(std::string_view text, const Framing& framing);
std::string StreamEnd(const Framing& framing);
// "HTTP/1.1 100 Continue"
std::string ContinueBytes();

}  // namespace velmora::gateway::http
