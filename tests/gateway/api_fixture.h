// A gateway with its HTTP server on a free loopback port, and a client whose every answer is
// checked against docs/openapi.json.
#pragma once

#include <gmock/gmock.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "fake_reader.h"
#include "gateway/gateway.h"
#include "gateway/http_server.h"

namespace velmora::gateway::testing {

struct Answer {
    int status = 0;
    std::string content_type;
    std::string body;
    nlohmann::json json;  // null when the body is not JSON
    httplib::Headers headers;
};

class ApiTest : public ::testing::Test {
  protected:
    ~ApiTest() override;
    // Starts the gateway (the readers of `options`, by default "door" and "shelf" on fake
    // fields, opened by `opener`, by default the fakes') and the server.
    void Serve(HttpOptions http = {}, GatewayOptions options = DefaultReaders(),
               ReaderOpener opener = {});
    static GatewayOptions DefaultReaders();

    Answer Call(const std::string& method, const std::string& path, const std::string& body = "",
                httplib::Headers headers = {},
                const std::string& content_type = "application/json");
    Answer Get(const std::string& path, httplib::Headers headers = {}) {
        return Call("GET", path, "", std::move(headers));
    }
    Answer Post(const std::string& path, const nlohmann::json& body) {
        return Call("POST", path, body.dump());
    }
    // Waits (bounded) until the gateway's state satisfies `done`.
    bool WaitUntil(const std::function<bool()>& done, int limit_ms = 30000);

    std::string token;  // sent as Bearer when not empty
    std::shared_ptr<FakeField> door = std::make_shared<FakeField>();
    std::shared_ptr<FakeField> shelf = std::make_shared<FakeField>();
    std::unique_ptr<Gateway> gateway;
    std::unique_ptr<HttpServer> server;
    int port = 0;
};

}  // namespace velmora::gateway::testing
