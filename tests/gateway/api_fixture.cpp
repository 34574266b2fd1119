/*
 * Runs a gateway and its HTTP server inside the test process and talks to them over loopback.
 * Serve has to come before Call: it builds both, starts the server and stores the port it got, and
 * Call connects to that port. Call turns the reply into an Answer and reports a failed exchange,
 * or a mismatch with the API description, as a test failure and not as an exception.
 */
#include "api_fixture.h"

#include <chrono>

#include "openapi_check.h"

namespace velmora::gateway::testing {

// The server stops before the gateway, so no request reaches a gateway that has already stopped.
// The checks cover a test that never called Serve.
ApiTest::~ApiTest() {
    if (server) server->Stop();
    if (gateway) gateway->Stop();
}

GatewayOptions ApiTest::DefaultReaders() {
    GatewayOptions options;
    InventorySettings quick;
    quick.gone_after_ms = 200;
    options.readers = {{"door", "fake:door", quick, true, {}},
                       {"shelf", "fake:shelf", quick, true, {}}};
    options.reopen_initial_ms = 10;
    return options;
}

void ApiTest::Serve(HttpOptions http, GatewayOptions options, ReaderOpener opener) {
    http.host = http.host.empty() ? "127.0.0.1" : http.host;
    // Port 0 lets the system pick a free port, so tests can run side by side; Start returns the
    // number.
    http.port = 0;
    if (http.token.empty()) http.token = token;
    // The default opener gets the fixture's own fields, so a test can change door or shelf while
    // the gateway is reading.
    if (!opener) opener = FakeOpener({{"door", door}, {"shelf", shelf}});
    gateway = std::make_unique<Gateway>(options, opener);
    server = std::make_unique<HttpServer>(*gateway, http);
    port = server->Start();
    gateway->Start();
}

Answer ApiTest::Call(const std::string& method, const std::string& path, const std::string& body,
                     httplib::Headers headers, const std::string& content_type) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    // An Authorization header from the caller wins, so a test can send a different token.
    if (!token.empty() && headers.find("Authorization") == headers.end()) {
        headers.emplace("Authorization", "Bearer " + token);
    }
    httplib::Result result = method == "GET"    ? client.Get(path, headers)
                             : method == "POST" ? client.Post(path, headers, body, content_type)
                             : method == "PUT"  ? client.Put(path, headers, body, content_type)
                                                : client.Patch(path, headers, body, content_type);
    // Without a reply the test is marked failed and the caller gets an Answer with status 0.
    if (!result) {
        ADD_FAILURE() << method << " " << path << ": " << httplib::to_string(result.error());
        return {};
    }
    Answer answer;
    answer.status = result->status;
    answer.content_type = result->get_header_value("Content-Type");
    answer.body = result->body;
    answer.headers = result->headers;
    answer.json = nlohmann::json::parse(answer.body, nullptr, false);
    if (answer.json.is_discarded()) answer.json = nullptr;
    const OpenApi& api = OpenApi::Load();
    if (!api.OperationOf(method, path).empty()) {  // an undocumented path must answer 404
        for (const std::string& problem :
             api.Check(method, path, answer.status, answer.content_type, answer.body)) {
            ADD_FAILURE() << problem << "\n  body: " << answer.body.substr(0, 400);
        }
    }
    return answer;
}

bool ApiTest::WaitUntil(const std::function<bool()>& done, int limit_ms) {
    return WaitForGateway(*gateway, done, limit_ms);
}

}  // namespace velmora::gateway::testing
