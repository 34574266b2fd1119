#include "gateway/http_server.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "gateway/hex.h"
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
#include "console_assets.inc"  // kAssets: the console's files and docs/openapi.json

constexpr const char* kPageSecurity =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}  // namespace

void Json(httplib::Response& response, const nlohmann::ordered_json& body, int status) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void Problem(httplib::Response& response, int status, const std::string& type,
             const std::string& title, const std::string& detail, const nlohmann::json& extra) {
    nlohmann::ordered_json body;
    body["type"] = "urn:velmora:problem:" + type;
    body["title"] = title;
    body["status"] = status;
    body["detail"] = detail;
    for (const auto& [key, value] : extra.items())
        body[key] = value;
    response.status = status;
    response.set_content(body.dump(), "application/problem+json");
}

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
    httplib::Server server;
    std::thread thread;
    std::atomic<std::size_t> event_clients{0};

    Impl(Gateway& g, HttpOptions o) : gateway(g), options(std::move(o)) {}

    bool HostAllowed(const httplib::Request& request) const;
    bool Authorized(const httplib::Request& request) const;
    httplib::Server::HandlerResponse Screen(const httplib::Request& request,
                                            httplib::Response& response);
    void Events(const httplib::Request& request, httplib::Response& response);
    void Routes();
};

// Without a token, the Host header must name this machine: a page elsewhere that points a
// name of its own at 127.0.0.1 (DNS rebinding) gets nothing.
bool HttpServer::Impl::HostAllowed(const httplib::Request& request) const {
    if (!options.token.empty()) return true;
    std::string host = request.get_header_value("Host");
    if (!host.empty() && host.front() == '[') {
        host = host.substr(1, host.find(']') - 1);
    } else if (const auto colon = host.rfind(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    return IsLoopback(host) || host == options.host;
}

bool HttpServer::Impl::Authorized(const httplib::Request& request) const {
    if (options.token.empty()) return true;
    const std::string header = request.get_header_value("Authorization");
    const std::string expected = "Bearer " + options.token;
    // Compares every byte whatever the first difference, so timing tells nothing.
    unsigned char difference = header.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const char got = i < header.size() ? header[i] : '\0';
        difference |= static_cast<unsigned char>(got ^ expected[i]);
    }
    return difference == 0;
}

httplib::Server::HandlerResponse HttpServer::Impl::Screen(const httplib::Request& request,
                                                          httplib::Response& response) {
    using Result = httplib::Server::HandlerResponse;
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("Cache-Control", "no-store");
    if (!HostAllowed(request)) {
        Problem(response, 421, "host", "Unexpected host",
                "this gateway answers only to a loopback host name or address");
        return Result::Handled;
    }
    const std::string origin = request.get_header_value("Origin");
    if (!origin.empty()) {
        const bool same = origin == "http://" + request.get_header_value("Host");
        const bool allowed =
            std::find(options.allowed_origins.begin(), options.allowed_origins.end(), origin) !=
            options.allowed_origins.end();
        if (!same && !allowed) {
            Problem(response, 403, "origin", "Origin not allowed",
                    "requests from pages of " + origin + " are not accepted");
            return Result::Handled;
        }
        if (allowed) {
            response.set_header("Access-Control-Allow-Origin", origin);
            response.set_header("Vary", "Origin");
            if (request.method == "OPTIONS") {
                response.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH");
                response.set_header("Access-Control-Allow-Headers",
                                    "Authorization, Content-Type, Last-Event-ID");
                response.set_header("Access-Control-Max-Age", "600");
                response.status = 204;
                return Result::Handled;
            }
        }
    }
    const bool guarded = request.path.rfind("/api/", 0) == 0 || request.path == "/metrics";
    if (guarded && !Authorized(request)) {
        response.set_header("WWW-Authenticate", "Bearer realm=\"velmora\"");
        Problem(response, 401, "unauthorized", "Authentication required",
                "send the gateway's token as 'Authorization: Bearer TOKEN'");
        return Result::Handled;
    }
    if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
        const std::string type = request.get_header_value("Content-Type");
        const bool json = type.rfind("application/json", 0) == 0 &&
                          (type.size() == 16 || type[16] == ';' || type[16] == ' ');
        const bool empty_allowed = request.body.empty() && type.empty() &&
                                   request.path.find("/inventory/") != std::string::npos;
        if (!json && !empty_allowed) {
            Problem(response, 415, "media-type", "JSON body required",
                    "send the body as Content-Type: application/json");
            return Result::Handled;
        }
    }
    return Result::Unhandled;
}

void HttpServer::Impl::Events(const httplib::Request& request, httplib::Response& response) {
    StreamOptions stream;
    for (const auto& [name, value] : request.params) {
        if (name != "summary_ms" && name != "types" && name != "reader" && name != "after") {
            Problem(response, 400, "invalid-field", "Invalid request",
                    "unknown query parameter " + name, {{"field", name}});
            return;
        }
    }
    auto number = [&](const std::string& name, const std::string& text, long long max,
                      long long& out) {
        if (text.empty() || text.size() > 18 ||
            text.find_first_not_of("0123456789") != std::string::npos || std::stoll(text) > max) {
            Problem(response, 400, "invalid-field", "Invalid request",
                    name + " must be a whole number up to " + std::to_string(max),
                    {{"field", name}});
            return false;
        }
        out = std::stoll(text);
        return true;
    };
    long long value = 0;
    if (request.has_param("summary_ms")) {
        if (!number("summary_ms", request.get_param_value("summary_ms"), 60000, value)) return;
        if (value != 0 && value < 100) {
            Problem(response, 400, "invalid-field", "Invalid request",
                    "summary_ms must be 0 (every read) or from 100 to 60000",
                    {{"field", "summary_ms"}});
            return;
        }
        stream.summary_ms = static_cast<int>(value);
    }
    if (request.has_param("types")) {
        std::string list = request.get_param_value("types");
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(',', start), list.size());
            const std::string type = list.substr(start, end - start);
            static const std::set<std::string> kTypes = {
                "appeared",     "seen",      "gone",       "state",       "summary",
                "zone_entered", "zone_left", "zone_moved", "door_passed", "door_returned"};
            if (kTypes.count(type) == 0) {
                Problem(response, 400, "invalid-field", "Invalid request",
                        "types takes a comma-separated list of appeared, seen, gone, state, "
                        "summary, zone_entered, zone_left, zone_moved, door_passed, "
                        "door_returned",
                        {{"field", "types"}});
                return;
            }
            stream.types.insert(type);
            start = end + 1;
        }
    }
    if (request.has_param("reader")) {
        stream.reader = request.get_param_value("reader");
        if (!gateway.HasReader(stream.reader)) {
            Problem(response, 404, "unknown-reader", "No such reader",
                    "no reader named '" + stream.reader + "'");
            return;
        }
    }
    std::string resume = request.get_header_value("Last-Event-ID");
    const char* resume_name = "Last-Event-ID";
    if (resume.empty() && request.has_param("after")) {
        resume = request.get_param_value("after");
        resume_name = "after";
    }
    if (!resume.empty()) {
        if (!number(resume_name, resume, INT64_MAX / 2, value)) return;
        stream.after = static_cast<std::uint64_t>(value);
    } else {
        stream.after = gateway.events().LastId();
    }
    if (event_clients.fetch_add(1) >= options.max_event_clients) {
        event_clients.fetch_sub(1);
        response.set_header("Retry-After", "5");
        Problem(response, 503, "too-many-clients", "Too many event-stream clients",
                "the gateway serves at most " + std::to_string(options.max_event_clients) +
                    " event streams at once");
        return;
    }
    gateway.CountClient(1);
    response.set_header("X-Accel-Buffering", "no");
    auto source = std::make_shared<SseStream>(gateway.events(), stream);
    auto last_write =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    auto greeted = std::make_shared<bool>(false);
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, source, last_write, greeted](std::size_t, httplib::DataSink& sink) {
            if (!*greeted) {
                *greeted = true;
                const std::string hello = "retry: 2000\n\n";
                return sink.write(hello.data(), hello.size());
            }
            std::uint64_t dropped = 0;
            std::string text = source->Next(std::chrono::milliseconds(500), dropped);
            if (dropped > 0) gateway.CountDropped(dropped);
            if (gateway.events().closed() && text.empty()) {
                sink.done();
                return true;
            }
            const auto now = std::chrono::steady_clock::now();
            if (text.empty() && now - *last_write >= std::chrono::seconds(15)) {
                text = ": keep-alive\n\n";
            }
            if (text.empty()) return true;
            *last_write = now;
            return sink.write(text.data(), text.size());
        },
        [this](bool) {
            event_clients.fetch_sub(1);
            gateway.CountClient(-1);
        });
}

void HttpServer::Impl::Routes() {
    for (const Asset& asset : kAssets) {
        server.Get(asset.path, [asset](const httplib::Request&, httplib::Response& response) {
            if (std::string_view(asset.type).rfind("text/html", 0) == 0) {
                response.set_header("Content-Security-Policy", kPageSecurity);
                response.set_header("X-Frame-Options", "DENY");
            }
            response.set_content(asset.body.data(), asset.body.size(), asset.type);
        });
    }
    // What the page must know before its first API call: whether to ask for the token.
    server.Get("/console.json", [this](const httplib::Request&, httplib::Response& response) {
        Json(response, {{"token_required", !options.token.empty()}});
    });
    server.Get("/api/v1/events",
               [this](const httplib::Request& request, httplib::Response& response) {
                   Events(request, response);
               });
    server.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(gateway.Metrics(), "text/plain; version=0.0.4; charset=utf-8");
    });
    AddApiRoutes(server, gateway);
    AddBusinessRoutes(server, gateway);
}

HttpServer::HttpServer(Gateway& gateway, HttpOptions options)
    : impl_(std::make_unique<Impl>(gateway, std::move(options))) {
    const HttpOptions& o = impl_->options;
    if (!IsLoopback(o.host) && o.token.empty()) {
        throw std::runtime_error(
            "listening on " + o.host +
            " reaches beyond this machine: give a token (token_file in the configuration, "
            "--token-file FILE, or the environment variable VELMORA_GATEWAY_TOKEN)");
    }
    httplib::Server& server = impl_->server;
    const std::size_t threads = o.max_event_clients + 16;  // event streams hold a thread each
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(o.max_body_bytes);
    server.set_keep_alive_timeout(30);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            return impl_->Screen(request, response);
        });
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            switch (response.status) {
                case 404:
                    Problem(response, 404, "not-found", "Not found",
                            "no such path: " + request.path);
                    break;
                case 413:
                    Problem(response, 413, "too-large", "Body too large",
                            "the request body is larger than the gateway accepts");
                    break;
                case 405:
                    Problem(response, 405, "method", "Method not allowed",
                            request.method + " is not allowed on " + request.path);
                    break;
                default:
                    Problem(
                        response, response.status, "http", "Request failed",
                        "the request failed with HTTP status " + std::to_string(response.status));
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unexpected failure";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            Problem(response, 500, "internal", "Internal error", what);
        });
    server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        // Method, path and status only: never a header (the token travels in one).
        if (response.status >= 400 || impl_->options.log_requests) {
            std::cerr << "velmora serve: " << request.remote_addr << " " << request.method << " "
                      << request.path << " " << response.status << "\n";
        }
    });
    impl_->Routes();
}

HttpServer::~HttpServer() {
    Stop();
}

int HttpServer::Start() {
    httplib::Server& server = impl_->server;
    const HttpOptions& o = impl_->options;
    int port = o.port;
    if (port == 0) {
        port = server.bind_to_any_port(o.host);
        if (port <= 0) throw std::runtime_error("cannot listen on " + o.host);
    } else if (!server.bind_to_port(o.host, port)) {
        throw std::runtime_error("cannot listen on " + o.host + ":" + std::to_string(port) +
                                 " (in use, or not an address of this machine)");
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    impl_->thread = std::thread([&server, ended] {
        server.listen_after_bind();
        ended->store(true);
    });
    // httplib's stop() does nothing until the server runs, and a server that starts running
    // after it would never end: Start returns once the thread is serving (or has given up).
    while (!server.is_running() && !ended->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

void HttpServer::Stop() {
    if (!impl_) return;
    impl_->gateway.events().Close();  // ends the event streams' waits
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace velmora::gateway
