/*
 * Turns a client's byte stream into requests, one parser per message. Feed appends to buffer_ and
 * runs the parser until it completes, fails, must ask for the body or needs more bytes; Take then
 * moves the message out and resets for the next. Bytes beyond the finished request stay in
 * buffer_, so after Take the caller goes on with an empty Feed before it waits for more.
 */
#include "gateway/http/request_reader.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

#include "gateway/http/text.h"

namespace velmora::gateway::http {

namespace beast_http = boost::beast::http;

// Keeps a reference, so the limits must outlive the reader. Reset creates the parser that Feed
// uses without checking.
RequestReader::RequestReader(const Limits& limits) : limits_(limits) {
    Reset();
}

void RequestReader::Reset() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.max_head_bytes));
    parser_->body_limit(limits_.max_body_bytes);
    // Lets one put go on from the head into the body instead of stopping after the head.
    parser_->eager(true);
    // buffer_ is deliberately not cleared: leftover bytes belong to the next request, which has
    // then already begun.
    started_ = !buffer_.empty();
    head_checked_ = false;
    continue_sent_ = false;
}

RequestReader::State RequestReader::Fail(int status, std::string detail) {
    failure_ = {status, std::move(detail)};
    // The rest of the buffer can no longer be split into requests reliably, so the connection must
    // not be reused. The parser is not reset here.
    keep_alive_ = false;
    return State::Failed;
}

// What the parser lets through but HTTP/1.1 asks a server to refuse, because a server and a
// proxy in front of it could otherwise disagree on where the request ends.
bool RequestReader::HeadAcceptable() {
    const auto& head = parser_->get();
    const auto codings = head.equal_range(beast_http::field::transfer_encoding);
    std::size_t count = 0;
    for (auto it = codings.first; it != codings.second; ++it) {
        ++count;
        const std::string_view value(it->value().data(), it->value().size());
        // "Chunked" passes in any case, while "gzip, chunked" and a second line are refused, even
        // if that line says chunked too.
        if (count > 1 || !EqualIgnoringCase(TrimSpace(value), "chunked")) {
            Fail(400, "Transfer-Encoding must be chunked (and given once)");
            return false;
        }
    }
    if (count > 0 && head.count(beast_http::field::content_length) > 0) {
        Fail(400, "a request must not have both Content-Length and Transfer-Encoding");
        return false;
    }
    return true;
}

RequestReader::State RequestReader::Feed(std::string_view bytes) {
    if (!bytes.empty()) started_ = true;
    buffer_.append(bytes);
    for (;;) {
        if (parser_->is_done()) return State::Complete;
        if (buffer_.empty()) return State::NeedMore;
        boost::beast::error_code error;
        const std::size_t used =
            parser_->put(boost::asio::buffer(buffer_.data(), buffer_.size()), error);
        // Whatever put did not use stays at the front and is offered again together with later
        // bytes.
        buffer_.erase(0, used);
        // An incomplete message is no failure; clearing the code keeps it from reaching the
        // general 400 below.
        if (error == beast_http::error::need_more) error = {};
        if (error == beast_http::error::body_limit) {
            return Fail(413, "the request body is larger than the gateway accepts (" +
                                 std::to_string(limits_.max_body_bytes) + " bytes)");
        }
        if (error == beast_http::error::header_limit) {
            return Fail(431, "the request head is larger than the gateway accepts (" +
                                 std::to_string(limits_.max_head_bytes) + " bytes)");
        }
        if (error == beast_http::error::bad_content_length) {
            return Fail(400, "Content-Length is not one valid length");
        }
        if (error == beast_http::error::bad_transfer_encoding) {
            return Fail(400,
                        "Transfer-Encoding must be chunked (and given once), without "
                        "Content-Length");
        }
        if (error) return Fail(400, "the request is not valid HTTP/1.1: " + error.message());
        // Checked once per request and before Complete can be returned, since an eager put may
        // have read head and body together.
        if (parser_->is_header_done() && !head_checked_) {
            head_checked_ = true;
            if (!HeadAcceptable()) return State::Failed;
        }
        // Comes before the Expect check: a client whose body is already here needs no 100
        // Continue.
        if (parser_->is_done()) return State::Complete;
        if (parser_->is_header_done() && !continue_sent_) {
            const auto expect = parser_->get()[beast_http::field::expect];
            if (EqualIgnoringCase(std::string_view(expect.data(), expect.size()), "100-continue")) {
                // Set before returning, so the caller's next Feed goes on to the body rather than
                // reporting Continue again.
                continue_sent_ = true;
                return State::Continue;
            }
        }
        // The parser made no progress with what is buffered; without this return the loop would
        // never end.
        if (used == 0) return State::NeedMore;
    }
}

// Call only after Feed returned Complete. keep_alive_ and version_ are set here and outlast the
// Reset, so the caller can frame the answer with them.
Request RequestReader::Take() {
    beast_http::request<beast_http::string_body> message = parser_->release();
    keep_alive_ = message.keep_alive();
    version_ = static_cast<int>(message.version());
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    const std::size_t question = request.target.find('?');
    // Splits at the first '?' before decoding, so an encoded one stays in the path: "/a%3Fb?x=1"
    // gives path "/a?b" and x=1. With no '?', substr takes the whole target.
    request.path = PercentDecode(std::string_view(request.target).substr(0, question), false);
    if (question != std::string::npos) {
        request.params = ParseQuery(std::string_view(request.target).substr(question + 1));
    }
    for (const auto& field : message) {
        request.headers.emplace(std::string(field.name_string()), std::string(field.value()));
    }
    request.body = std::move(message.body());
    Reset();
    return request;
}

}  // namespace velmora::gateway::http
