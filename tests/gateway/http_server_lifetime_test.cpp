// The HTTP server's own lifetime: a stop that comes at once after the start (a Ctrl-C as the
// console's address is printed) still ends the server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "gateway/gateway.h"
#include "gateway/http_server.h"

namespace velmora::gateway::testing {
namespace {

TEST(HttpServerLifetime, AStopAtOnceAfterTheStartEndsTheServer) {
    auto cycles = std::async(std::launch::async, [] {
        for (int i = 0; i < 300; ++i) {
            Gateway gateway({}, {});
            HttpOptions http;
            http.host = "127.0.0.1";
            HttpServer server(gateway, http);
            server.Start();
            server.Stop();
        }
    });
    if (cycles.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "a server stopped right after its start kept running";
        std::_Exit(1);  // its thread cannot be joined
    }
}

}  // namespace
}  // namespace velmora::gateway::testing
