// The gateway's HTTP server fed arbitrary client bytes, as one connection receives them:
// the real request parsing and bounds, the guards (Host, Origin, token, media type) and the
// routes, on a gateway whose readers are the test doubles (not started, so every run sees
// the same gateway). The first byte picks the server: without a token (loopback) or with one.
// Checks: the output is a sequence of HTTP answers, and every JSON answer parses under the
// strict rules (valid UTF-8). AddressSanitizer and UndefinedBehaviorSanitizer watch the rest,
// and an exception that escapes ends the run.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/fuzz_support.h"
#include "gateway/gateway.h"
#include "gateway/http_server.h"
#include "tests/gateway/fake_reader.h"

namespace {

namespace gateway = velmora::gateway;

struct Served {
    std::unique_ptr<gateway::Gateway> core;
    std::unique_ptr<gateway::HttpServer> server;
};

Served Make(const std::string& token) {
    static auto door = std::make_shared<gateway::testing::FakeField>();
    static auto shelf = std::make_shared<gateway::testing::FakeField>();
    gateway::GatewayOptions options;
    options.readers = {{"door", "fake:door", {}, true, {}}, {"shelf", "fake:shelf", {}, true, {}}};
    Served served;
    served.core = std::make_unique<gateway::Gateway>(
        options, gateway::testing::FakeOpener({{"door", door}, {"shelf", shelf}}));
    gateway::HttpOptions http;
    http.token = token;
    http.limits.max_body_bytes = 4096;
    http.allowed_origins = {"https://dashboard.example"};
    http.limits.max_head_bytes = 4096;
    served.server = std::make_unique<gateway::HttpServer>(*served.core, http);
    return served;
}

// Walks the answers: each a status line, headers and a Content-Length body (or a stream's
// first chunk, which ends the output).
void CheckAnswers(const std::string& out) {
    using velmora::fuzz::Expect;
    std::size_t at = 0;
    while (at < out.size()) {
        Expect(out.compare(at, 7, "HTTP/1.") == 0, "every answer starts with a status line");
        const std::size_t head_end = out.find("\r\n\r\n", at);
        Expect(head_end != std::string::npos, "every answer has a whole head");
        const std::string head = out.substr(at, head_end - at);
        at = head_end + 4;
        if (head.find(" 100 Continue") != std::string::npos) continue;
        const std::size_t length_at = head.find("\r\nContent-Length: ");
        if (length_at == std::string::npos) {
            Expect(head.find("Content-Type: text/event-stream") != std::string::npos,
                   "an answer without a length is the event stream");
            return;
        }
        const std::size_t length = std::stoul(head.substr(length_at + 18));
        // The answer to HEAD has a length and no body: the next answer follows at once.
        if (at == out.size() || out.compare(at, 7, "HTTP/1.") == 0) continue;
        Expect(at + length <= out.size(), "every body is as long as its Content-Length");
        const std::string body = out.substr(at, length);
        at += length;
        if (head.find("Content-Type: application/") != std::string::npos &&
            head.find("json") != std::string::npos) {
            bool parsed = true;
            try {
                (void)nlohmann::json::parse(body);
            } catch (const std::exception&) {
                parsed = false;
            }
            Expect(parsed, "every JSON answer is valid JSON in valid UTF-8");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The request log says nothing the checks need, and writing it would slow every run.
    static const bool quiet = [] {
        std::cerr.rdbuf(nullptr);
        return true;
    }();
    (void)quiet;
    static Served open = Make("");
    static Served guarded = Make("fuzz-token-0123456789");
    if (size == 0) return 0;
    gateway::HttpServer& server = (data[0] & 1) != 0 ? *guarded.server : *open.server;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    CheckAnswers(server.Exchange(input));
    return 0;
}
