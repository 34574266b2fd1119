/*
 * Puts the gateway's console, API, metrics and event stream behind the HTTP server. A parsed
 * request goes to Handle, which runs the guards of Screen, lets the router find the route, has the
 * body type checked by Admit and logs the outcome; a request the server turns down itself goes to
 * Refuse. For an event stream, Events only checks the query and hands over an EventStreamBody,
 * which its connection then polls for text. Impl holds what requests share: options, routes, the
 * count of open streams and the log lock. The constructor registers the routes before Start opens
 * the port.
 */
#include "gateway/http_server.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>

#include "gateway/hex.h"
#include "gateway/http/server.h"
#include "gateway/http/text.h"
#include "gateway/http_internal.h"
#include "gateway/listen_address.h"
#include "gateway/sse_stream.h"

namespace velmora::gateway {

namespace {
struct Asset {
    const char* path;
    const char* type;
    std::string_view body;
};
// kAssets: the console's files and docs/openapi.json, each one raw string. GCC and Clang take
// strings far longer than the 65,536 characters the language promises, and the OpenAPI file is
// longer than that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverlength-strings"
#include "console_assets.inc"
#pragma GCC diagnostic pop

// With 'none' as the default, pages load scripts, styles and data only from this gateway's own
// origin, and inline scripts and styles are blocked. A new kind of resource, such as a font, needs
// a directive here first.
constexpr const char* kPageSecurity =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}  // namespace

// Invalid UTF-8 in a string of the answer (from a path, a query or a header) is replaced
// rather than thrown about.
constexpr auto kReplaceInvalid = nlohmann::json::error_handler_t::replace;

void Json(http::Response& response, const nlohmann::ordered_json& body, int status) {
    response.status = status;
    response.set_content(body.dump(-1, ' ', false, kReplaceInvalid), "application/json");
}

void Problem(http::Response& response, int status, const std::string& type,
             const std::string& title, const std::string& detail, const nlohmann::json& extra) {
    nlohmann::ordered_json body;
    body["type"] = "urn:velmora:problem:" + type;
    body["title"] = title;
    body["status"] = status;
    body["detail"] = http::ValidUtf8(detail);
    // Runs after the four standard members, so an `extra` member of the same name replaces one.
    // Only top-level strings are cleaned here; bad bytes in nested ones are left to the replace
    // handler of dump.
    for (const auto& [key, value] : extra.items())
        body[key] =
            value.is_string() ? nlohmann::json(http::ValidUtf8(value.get<std::string>())) : value;
    response.status = status;
    response.set_content(body.dump(-1, ' ', false, kReplaceInvalid), "application/problem+json");
}

// A kind without a line here falls through to 502, so a new one reads as a fault behind the
// gateway until it is added.
int StatusForKind(const std::string& kind) {
    if (kind == "no_answer" || kind == "incomplete" || kind == "timeout") return 504;
    if (kind == "tag" || kind == "no_tag" || kind == "reader_status") return 422;
    if (kind == "parameter") return 400;
    if (kind == "busy") return 409;
    if (kind == "unsupported") return 501;
    return 502;  // crc, command_mismatch, link_closed, not_found, permission, ...
}

struct HttpServer::Impl {
    Gateway& gateway;
    HttpOptions options;
    http::Router router;
    std::unique_ptr<http::Server> server;
    // Event streams counted in and not yet ended. Atomic, as requests are handled on several
    // threads at once. Each EventStreamBody keeps a reference to it, so the Impl must outlive
    // them.
    std::atomic<std::size_t> event_clients{0};
    std::mutex log_mutex;

    Impl(Gateway& g, HttpOptions o) : gateway(g), options(std::move(o)) {}

    bool HostAllowed(const http::Request& request) const;
    bool Authorized(const http::Request& request) const;
    bool Screen(const http::Request& request, http::Response& response);
    bool Admit(const http::Request& request, http::Response& response);
    http::Response Handle(http::Request& request);
    http::Response Refuse(int status, const std::string& detail);
    void Log(const http::Request& request, int status, const std::string& failure = "");
    void Events(const http::Request& request, http::Response& response);
    bool AdmitEventClient(http::Response& response);
    void Routes();
};

namespace {

// One client of the event stream, polled by its connection: its own position in the ring,
// a keep-alive comment when nothing was said for a while. The ring wakes the connection
// when events come.
class EventStreamBody final : public http::StreamBody {
  public:
    // The caller must already have counted this client in `clients`: the destructor takes one off,
    // but the constructor adds none. The gateway's own count is both raised and lowered here.
    EventStreamBody(Gateway& gateway, std::atomic<std::size_t>& clients, StreamOptions options)
        : gateway_(gateway), clients_(clients), source_(gateway.events(), std::move(options)) {
        gateway_.CountClient(1);
    }
    ~EventStreamBody() override {
        if (listening_ != 0) gateway_.events().Unlisten(listening_);
        clients_.fetch_sub(1);
        gateway_.CountClient(-1);
    }

    void WakeOnNews(const std::function<void()>& wake) override {
        // The old registration goes before a new one is made, so the ring holds at most one
        // wake-up for this client. A handle of 0 means none.
        if (listening_ != 0) gateway_.events().Unlisten(listening_);
        listening_ = gateway_.events().Listen(wake);
    }

    bool Poll(std::string& text, std::size_t limit) override {
        const auto now = std::chrono::steady_clock::now();
        // The first poll gives only the greeting, whose retry field tells the client to wait 2000
        // ms before it reconnects. Events follow from the next poll on.
        if (!greeted_) {
            greeted_ = true;
            last_write_ = now;
            text += "retry: 2000\n\n";
            return true;
        }
        TakePending(text, limit);
        // Checked after TakePending, so what the ring still holds for this client goes out first;
        // the stream ends at a poll that finds the ring closed and nothing to send.
        if (gateway_.events().closed() && text.empty()) return false;
        // last_write_ moves only when there is text: 14 s after the last write a quiet poll gives
        // nothing, at 15 s it gives this comment line, which event-stream parsers ignore.
        if (text.empty() && now - last_write_ >= std::chrono::seconds(15)) {
            text = ": keep-alive\n\n";
        }
        if (!text.empty()) last_write_ = now;
        return true;
    }

  private:
    // Everything the ring holds for this client, up to about `limit` bytes.
    void TakePending(std::string& text, std::size_t limit) {
        std::uint64_t dropped = 0;
        while (text.size() < limit) {
            // The wait is 0 ms because a poll must not hold up the thread that serves the other
            // connections. Each round asks only for the room left: with a limit of 1000 and 300
            // bytes in `text`, the next call gets 700.
            const std::string more =
                source_.Next(std::chrono::milliseconds(0), dropped, limit - text.size());
            if (more.empty()) break;
            text += more;
        }
        if (dropped > 0) gateway_.CountDropped(dropped);
    }

    Gateway& gateway_;
    std::atomic<std::size_t>& clients_;
    SseStream source_;
    std::uint64_t listening_ = 0;  // the ring's handle for our wake-up
    bool greeted_ = false;
    std::chrono::steady_clock::time_point last_write_;
};

}  // namespace

// Without a token, the Host header must name this machine: a page elsewhere that points a
// name of its own at 127.0.0.1 (DNS rebinding) gets nothing.
bool HttpServer::Impl::HostAllowed(const http::Request& request) const {
    if (!options.token.empty()) return true;
    std::string host = request.get_header_value("Host");
    // An IPv6 address stands in brackets, and its own colons must not be taken for the one before
    // the port: "[::1]:8080" gives "::1", while "localhost:8080" gives "localhost".
    if (!host.empty() && host.front() == '[') {
        host = host.substr(1, host.find(']') - 1);
    } else if (const auto colon = host.rfind(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    return IsLoopback(host) || host == options.host;
}

// "Bearer TOKEN", the scheme in any case (as HTTP has it).
bool HttpServer::Impl::Authorized(const http::Request& request) const {
    if (options.token.empty()) return true;
    const std::string header = request.get_header_value("Authorization");
    const std::string_view value = http::TrimSpace(header);
    const std::size_t space = value.find(' ');
    if (space == std::string_view::npos ||
        !http::EqualIgnoringCase(value.substr(0, space), "Bearer")) {
        return false;
    }
    const std::string_view given = http::TrimSpace(value.substr(space + 1));
    const std::string& expected = options.token;
    // Compares every byte whatever the first difference, so timing tells nothing.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    // Runs over the expected length, with zero bytes in place of what a shorter token lacks. A
    // longer one that begins with the right token matches in every round and is refused only by
    // the length bit set above.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const char got = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned char>(got ^ expected[i]);
    }
    return difference == 0;
}

// The guards every request passes before its route: true when they answered it.
bool HttpServer::Impl::Screen(const http::Request& request, http::Response& response) {
    if (!HostAllowed(request)) {
        Problem(response, 421, "host", "Unexpected host",
                "this gateway answers only to a loopback host name or address");
        return true;
    }
    const std::string origin = request.get_header_value("Origin");
    if (!origin.empty()) {
        // An Origin carries its scheme, so only a plain-http page of this host counts as the same;
        // one served over https must be in allowed_origins. Requests without an Origin skip these
        // checks.
        const bool same = origin == "http://" + request.get_header_value("Host");
        const bool allowed =
            std::find(options.allowed_origins.begin(), options.allowed_origins.end(), origin) !=
            options.allowed_origins.end();
        if (!same && !allowed) {
            Problem(response, 403, "origin", "Origin not allowed",
                    "requests from pages of " + origin + " are not accepted");
            return true;
        }
        if (allowed) {
            response.set_header("Access-Control-Allow-Origin", origin);
            response.set_header("Vary", "Origin");
            // The preflight is answered ahead of the token check because browsers send it without
            // the Authorization header; had it got a 401, they would not send the real request.
            if (request.method == "OPTIONS") {
                response.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH");
                response.set_header("Access-Control-Allow-Headers",
                                    "Authorization, Content-Type, Last-Event-ID");
                response.set_header("Access-Control-Max-Age", "600");
                response.status = 204;
                return true;
            }
        }
    }
    // The token guards the API and the metrics only. The console's files and /console.json stay
    // open, since the page must load before it can ask for the token. A new route that needs the
    // token has to lie under /api/ or be named here.
    const bool guarded = request.path.rfind("/api/", 0) == 0 || request.path == "/metrics";
    if (guarded && !Authorized(request)) {
        response.set_header("WWW-Authenticate", "Bearer realm=\"velmora\"");
        Problem(response, 401, "unauthorized", "Authentication required",
                "send the gateway's token as 'Authorization: Bearer TOKEN'");
        return true;
    }
    return false;
}

// Once the route is known: a body must be JSON, but where the route takes no body (the
// inventory's start and stop), an empty one is fine however it was sent.
bool HttpServer::Impl::Admit(const http::Request& request, http::Response& response) {
    // True means go on, the opposite sense of Screen, where true means already answered. Methods
    // other than these three pass without a look at their body.
    if (request.method != "POST" && request.method != "PUT" && request.method != "PATCH") {
        return true;
    }
    const std::string type = request.get_header_value("Content-Type");
    // Parameters are cut off before the comparison: "application/json; charset=utf-8" leaves
    // "application/json". Without a ';', npos is cut to the size and the whole value is used.
    const std::string_view media =
        http::TrimSpace(std::string_view(type).substr(0, std::min(type.find(';'), type.size())));
    const bool json = http::EqualIgnoringCase(media, "application/json");
    const bool empty_allowed =
        request.body.empty() && request.path.find("/inventory/") != std::string::npos;
    if (json || empty_allowed) return true;
    Problem(response, 415, "media-type", "JSON body required",
            "send the body as Content-Type: application/json");
    return false;
}

http::Response HttpServer::Impl::Handle(http::Request& request) {
    http::Response response;
    std::string failure;
    try {
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("Cache-Control", "no-store");
        if (!Screen(request, response)) {
            // Admit is passed in rather than called first, so an unknown path gets its 404
            // whatever the type of the body.
            const auto outcome = router.Dispatch(
                request, response,
                [this](const http::Request& r, http::Response& a) { return Admit(r, a); });
            if (outcome == http::Router::Outcome::NotFound) {
                Problem(response, 404, "not-found", "Not found", "no such path: " + request.path);
            } else if (outcome == http::Router::Outcome::WrongMethod) {
                Problem(response, 405, "method", "Method not allowed",
                        request.method + " is not allowed on " + request.path +
                            " (allowed: " + response.get_header_value("Allow") + ")");
            }
        }
        // A HEAD answer has no body, so nothing would poll the stream. Dropping it lets the
        // EventStreamBody destructor give back the client's place in the count.
        if (request.method == "HEAD" && response.stream) response.stream.reset();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an exception that is not a std::exception";
    }
    // The answer built so far is dropped whole, with its headers and any stream, since the handler
    // may have failed halfway through. The headers that matter for an error are set afresh.
    if (!failure.empty()) {
        // What went wrong is logged; the client learns only that it did.
        http::Response internal;
        internal.set_header("X-Content-Type-Options", "nosniff");
        internal.set_header("Cache-Control", "no-store");
        Problem(internal, 500, "internal", "Internal error",
                "the gateway failed to answer this request; its log says why");
        response = std::move(internal);
    }
    Log(request, response.status, failure);
    return response;
}

// Gets no Request, so the guards of Screen do not run and the log line names no path. It is logged
// whatever log_requests says. Statuses below 500 other than 413 and 431 all share the
// malformed-request type.
http::Response HttpServer::Impl::Refuse(int status, const std::string& detail) {
    http::Response response;
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Cache-Control", "no-store");
    if (status == 413) {
        Problem(response, 413, "too-large", "Body too large", detail);
    } else if (status == 431) {
        Problem(response, 431, "head-too-large", "Request head too large", detail);
    } else if (status >= 500) {
        Problem(response, status, "internal", "Internal error", detail);
    } else {
        Problem(response, status, "bad-request", "Malformed request", detail);
    }
    {
        const std::lock_guard lock(log_mutex);
        std::cerr << "velmora serve: refused a request with " << status << ": " << detail << "\n";
    }
    return response;
}

void HttpServer::Impl::Log(const http::Request& request, int status, const std::string& failure) {
    // Method, path and status only: never a header (the token travels in one).
    if (status < 400 && !options.log_requests) return;
    const std::lock_guard lock(log_mutex);
    // Method and path are the client's bytes. Printable turns a line break in them into \x0a, so a
    // request cannot begin a log line of its own.
    std::cerr << "velmora serve: " << request.remote_addr << " " << http::Printable(request.method)
              << " " << http::Printable(request.path) << " " << status;
    if (!failure.empty()) std::cerr << " (" << http::Printable(failure) << ")";
    std::cerr << "\n";
}

namespace {

// The steps of an event-stream request: each reads a part of it into the stream's options,
// or answers with a problem and returns false.

bool OnlyStreamParams(const http::Request& request, http::Response& response) {
    // A misspelled name is answered with 400 instead of being ignored, so a new stream parameter
    // must be added to this list as well as read below.
    for (const auto& [name, value] : request.params) {
        if (name != "summary_ms" && name != "types" && name != "reader" && name != "after") {
            Problem(response, 400, "invalid-field", "Invalid request",
                    "unknown query parameter " + name, {{"field", name}});
            return false;
        }
    }
    return true;
}

bool WholeNumber(http::Response& response, const std::string& name, const std::string& text,
                 long long max, long long& out) {
    // The order matters: stoll runs only on 1 to 18 digits, which fit a long long, so it cannot
    // throw. The digit check also refuses "-5", " 5" and "5x", which stoll alone would accept.
    // Leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos || std::stoll(text) > max) {
        Problem(response, 400, "invalid-field", "Invalid request",
                name + " must be a whole number up to " + std::to_string(max), {{"field", name}});
        return false;
    }
    out = std::stoll(text);
    return true;
}

bool ReadSummaryInterval(const http::Request& request, http::Response& response,
                         StreamOptions& stream) {
    if (!request.has_param("summary_ms")) return true;
    long long value = 0;
    if (!WholeNumber(response, "summary_ms", request.get_param_value("summary_ms"), 60000, value))
        return false;
    if (value != 0 && value < 100) {
        Problem(response, 400, "invalid-field", "Invalid request",
                "summary_ms must be 0 (every read) or from 100 to 60000",
                {{"field", "summary_ms"}});
        return false;
    }
    stream.summary_ms = static_cast<int>(value);
    return true;
}

bool ReadTypes(const http::Request& request, http::Response& response, StreamOptions& stream) {
    if (!request.has_param("types")) return true;
    const std::string list = request.get_param_value("types");
    std::size_t start = 0;
    // With <=, an empty item is checked too, be it the whole of an empty list or what follows a
    // last comma. For "a,b" the items start at 0 and 2; then start is 4, past the size of 3, and
    // the loop ends.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string type = list.substr(start, end - start);
        if (!IsStreamType(type)) {
            Problem(response, 400, "invalid-field", "Invalid request",
                    std::string("types takes a comma-separated list of ") + StreamTypeList(),
                    {{"field", "types"}});
            return false;
        }
        stream.types.insert(type);
        start = end + 1;
    }
    return true;
}

bool ReadReaderFilter(const http::Request& request, http::Response& response, Gateway& gateway,
                      StreamOptions& stream) {
    if (!request.has_param("reader")) return true;
    stream.reader = request.get_param_value("reader");
    if (gateway.HasReader(stream.reader)) return true;
    Problem(response, 404, "unknown-reader", "No such reader",
            "no reader named '" + stream.reader + "'");
    return false;
}

// Where the stream begins: after the Last-Event-ID (or `after`) the client gives, or now.
bool ReadResumePoint(const http::Request& request, http::Response& response, Gateway& gateway,
                     StreamOptions& stream) {
    // The header wins over `after`: an EventSource reconnects to the same URL with the id of the
    // last event it saw, so by then the `after` in that URL is out of date. resume_name keeps the
    // error message on the one that was used.
    std::string resume = request.get_header_value("Last-Event-ID");
    const char* resume_name = "Last-Event-ID";
    if (resume.empty() && request.has_param("after")) {
        resume = request.get_param_value("after");
        resume_name = "after";
    }
    if (resume.empty()) {
        stream.after = gateway.events().LastId();
        return true;
    }
    long long value = 0;
    if (!WholeNumber(response, resume_name, resume, INT64_MAX / 2, value)) return false;
    stream.after = static_cast<std::uint64_t>(value);
    return true;
}

}  // namespace

// Counts the client in, or answers 503 when the gateway serves as many streams as it may.
bool HttpServer::Impl::AdmitEventClient(http::Response& response) {
    // Adding first and looking at the old value makes check and count one step, so two requests
    // cannot both take the last place. With a maximum of 2, the old values 0 and 1 are let in; a
    // third client sees 2 and is taken off again.
    if (event_clients.fetch_add(1) < options.max_event_clients) return true;
    event_clients.fetch_sub(1);
    response.set_header("Retry-After", "5");
    Problem(response, 503, "too-many-clients", "Too many event-stream clients",
            "the gateway serves at most " + std::to_string(options.max_event_clients) +
                " event streams at once");
    return false;
}

void HttpServer::Impl::Events(const http::Request& request, http::Response& response) {
    StreamOptions stream;
    // Each step runs only if the one before passed, and a failed one has already written the
    // answer. AdmitEventClient must stay last: only the destructor of the EventStreamBody gives
    // the place back, so a check that failed after it would keep the place taken.
    const bool ready =
        OnlyStreamParams(request, response) && ReadSummaryInterval(request, response, stream) &&
        ReadTypes(request, response, stream) &&
        ReadReaderFilter(request, response, gateway, stream) &&
        ReadResumePoint(request, response, gateway, stream) && AdmitEventClient(response);
    if (!ready) return;
    // Asks a reverse proxy that buffers answers to pass each event on at once.
    response.set_header("X-Accel-Buffering", "no");
    response.set_stream(
        std::make_shared<EventStreamBody>(gateway, event_clients, std::move(stream)),
        "text/event-stream");
}

void HttpServer::Impl::Routes() {
    for (const Asset& asset : kAssets) {
        // The capture copies two pointers and a view, not the content, so the asset's bytes must
        // live as long as the router.
        router.Get(asset.path, [asset](const http::Request&, http::Response& response) {
            if (std::string_view(asset.type).rfind("text/html", 0) == 0) {
                response.set_header("Content-Security-Policy", kPageSecurity);
                response.set_header("X-Frame-Options", "DENY");
            }
            response.set_content(asset.body.data(), asset.body.size(), asset.type);
        });
    }
    // What the page must know before its first API call: whether to ask for the token.
    router.Get("/console.json", [this](const http::Request&, http::Response& response) {
        Json(response,
             {{"token_required", !options.token.empty()}, {"history", options.history != nullptr}});
    });
    router.Get("/api/v1/events", [this](const http::Request& request, http::Response& response) {
        Events(request, response);
    });
    router.Get("/metrics", [this](const http::Request&, http::Response& response) {
        response.set_content(gateway.Metrics(), "text/plain; version=0.0.4; charset=utf-8");
    });
    AddApiRoutes(router, gateway);
    AddHistoryRoutes(router, options.history);
    AddBusinessRoutes(router, gateway);
}

HttpServer::HttpServer(Gateway& gateway, HttpOptions options)
    : impl_(std::make_unique<Impl>(gateway, std::move(options))) {
    const HttpOptions& o = impl_->options;
    // Every guard that asks for the token lets requests through when it is empty, so an empty one
    // is accepted only where no other machine can connect. Throwing here comes before any socket
    // is opened.
    if (!IsLoopback(o.host) && o.token.empty()) {
        throw std::runtime_error(
            "listening on " + o.host +
            " reaches beyond this machine: give a token (token_file in the configuration, "
            "--token-file FILE, or the environment variable VELMORA_GATEWAY_TOKEN)");
    }
    // Both callbacks capture this HttpServer and reach the Impl through it, so the object must
    // stay in place for as long as the server may call them.
    impl_->server = std::make_unique<http::Server>(
        o.limits, [this](http::Request& request) { return impl_->Handle(request); },
        [this](int status, const std::string& detail) { return impl_->Refuse(status, detail); });
    impl_->Routes();
}

HttpServer::~HttpServer() {
    Stop();
}

int HttpServer::Start() {
    const int port = impl_->server->Listen(impl_->options.host, impl_->options.port);
    impl_->server->Run();
    return port;
}

void HttpServer::Stop() {
    if (!impl_) return;
    // Comes before the server's Stop, so polls can already report the end of their streams. The
    // destructor calls Stop again after an explicit one, so both steps must bear being repeated.
    impl_->gateway.events().Close();  // ends the event streams
    impl_->server->Stop();
}

// Goes past the server, so there is no parsing and no size bound, but the guards, routes and
// logging are those of a real request. An event stream comes back as an unpolled body that holds
// its place until the response is destroyed.
http::Response HttpServer::Answer(http::Request& request) {
    return impl_->Handle(request);
}

std::string HttpServer::Exchange(std::string_view bytes) {
    return impl_->server->Exchange(bytes);
}

}  // namespace velmora::gateway
