// Bytes from a client to requests: the HTTP/1.1 parser with the server's bounds (head size,
// body size whatever the transfer coding) and the framing rules that keep one request from
// being read as two (no transfer coding but chunked, not both Content-Length and
// Transfer-Encoding, no two different lengths).
#pragma once

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/http/limits.h"
#include "gateway/http/message.h"

namespace velmora::gateway::http {

class RequestReader {
  public:
    explicit RequestReader(const Limits& limits);

    enum class State {
        NeedMore,  // nothing to do until more bytes come
        Continue,  // the client waits for "100 Continue" before it sends the body
        Complete,  // Take() the request
        Failed,    // answer failure() and close
    };
    // Adds bytes (none: goes on with what is buffered) and parses as far as they go.
    State Feed(std::string_view bytes);
    // Whether bytes of a request have come since the last Take().
    bool Started() const { return started_; }
    // The request Feed completed; the reader then starts on the next one.
    Request Take();
    bool keep_alive() const { return keep_alive_; }
    int version() const { return version_; }

    struct Failure {
        int status = 400;
        std::string detail;
    };
    const Failure& failure() const { return failure_; }

  private:
    void Reset();
    State Fail(int status, std::string detail);
    bool HeadAcceptable();

    const Limits& limits_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::string buffer_;
    bool started_ = false;
    bool head_checked_ = false;
    bool continue_sent_ = false;
    bool keep_alive_ = true;
    int version_ = 11;
    Failure failure_;
};

}  // namespace velmora::gateway::http
