/*
 * Orders header names without regard to case, looks up headers and parameters, and fills in
 * answers. An absent name reads as an empty string, so only has_header or has_param tells absent
 * from empty.
 */
#include "gateway/http/message.h"

#include "gateway/http/text.h"

namespace velmora::gateway::http {

// "Accept" sorts before "accept-encoding" as the shorter; "Host" and "host" are neither less than
// the other, so the multimap treats them as one key.
bool LessIgnoringCase::operator()(const std::string& a, const std::string& b) const {
    const std::size_t size = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < size; ++i) {
        const char x = AsciiLower(a[i]);
        const char y = AsciiLower(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

std::string Request::get_header_value(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

std::string Request::get_param_value(const std::string& name) const {
    const auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

void Response::set_header(const std::string& name, const std::string& value) {
    // The multimap would keep the old value beside the new one, so every earlier value of the name
    // goes first.
    headers.erase(name);
    headers.emplace(name, value);
}

std::string Response::get_header_value(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

void Response::set_content(std::string content, const std::string& content_type) {
    body = std::move(content);
    set_header("Content-Type", content_type);
}

void Response::set_stream(std::shared_ptr<StreamBody> body_stream,
                          const std::string& content_type) {
    stream = std::move(body_stream);
    body.clear();
    set_header("Content-Type", content_type);
}

}  // namespace velmora::gateway::http
