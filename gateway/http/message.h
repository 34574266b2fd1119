// The gateway's own HTTP request and answer: what a route sees, whatever carries the bytes.
// The accessors keep the spelling route code has always used (get_param_value, set_content,
// matches[1].str(), ...), so a route reads the same as before the server changed.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::gateway::http {

// Header names compare without regard to case.
struct LessIgnoringCase {
    bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, LessIgnoringCase>;

// One capture group of the route's pattern.
struct Match {
    std::string text;
    const std::string& str() const { return text; }
};

struct Request {
    std::string method;
    std::string target;  // as sent: path and query, still percent-encoded
    std::string path;    // decoded (its bytes need not be UTF-8)
    std::multimap<std::string, std::string> params;  // the query, decoded
    Headers headers;
    std::string body;
    std::string remote_addr;
    std::vector<Match> matches;  // [0]: the path, then the pattern's groups

    bool has_header(const std::string& name) const { return headers.count(name) != 0; }
    // The first value of a header; "" when absent.
    std::string get_header_value(const std::string& name) const;
    bool has_param(const std::string& name) const { return params.count(name) != 0; }
    std::string get_param_value(const std::string& name) const;
};

// A body that goes on after the head (the event stream). The connection polls it on its
// I/O thread, so Poll must not wait: again as soon as a piece is written, and while there is
// nothing to say, when the body wakes it (and now and then in any case).
class StreamBody {
  public:
    virtual ~StreamBody() = default;
    // Appends what is to be sent now, about `limit` bytes at most (nothing is fine); false
    // once the stream has ended.
    virtual bool Poll(std::string& text, std::size_t limit) = 0;
    // `wake` asks the connection to poll at once; the body calls it when it has news, from
    // any thread and as often as it likes (it is cheap). Not kept: the body never has news.
    virtual void WakeOnNews(const std::function<void()>& /*wake*/) {}
};

struct Response {
    int status = 200;
    Headers headers;
    std::string body;
    std::shared_ptr<StreamBody> stream;  // set: the body is this stream, sent in chunks

    void set_header(const std::string& name, const std::string& value);
    std::string get_header_value(const std::string& name) const;
    void set_content(std::string content, const std::string& content_type);
    void set_content(const char* data, std::size_t size, const std::string& content_type) {
        set_content(std::string(data, size), content_type);
    }
    void set_stream(std::shared_ptr<StreamBody> body, const std::string& content_type);
};

}  // namespace velmora::gateway::http
