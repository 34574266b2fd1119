// What stalled and idle clients can hold of the HTTP server: a stalled request is closed at
// its deadline, one address gets a bounded number of connections, idle keep-alive
// connections are bounded, and none of it keeps the API or the event stream from others.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "api_fixture.h"
#include "raw_http.h"

namespace velmora::gateway::testing {
namespace {

using namespace std::chrono_literals;

// Closes its sockets when it goes.
struct Sockets {
    std::vector<int> fds;
    ~Sockets() {
        for (const int fd : fds)
            ::close(fd);
    }
};

std::string Address(int n) {
    return "127.0." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
}

const std::string kKeptRequest = "GET /api/v1/readers HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Reads the event stream on `socket` until `text` comes (or the limit passes).
bool StreamSays(int socket, const std::string& text, int limit_ms) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{socket, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) continue;
        char buffer[8192];
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST_F(ApiTest, StalledRequestsAndIdleConnectionsStarveNeitherTheApiNorTheStream) {
    HttpOptions http;
    http.limits.request_deadline = 4000ms;
    Serve(http);
    const int stream = ConnectLoopback(port);
    SendAll(stream, "GET /api/v1/events?types=appeared HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(StreamSays(stream, "retry:", 5000));

    Sockets stalled;
    Sockets idle;
    for (int i = 0; i < 1000; ++i) {
        stalled.fds.push_back(ConnectLoopback(port, Address(i % 25)));
        SendAll(stalled.fds.back(), "GET /api/v1/readers HTTP/1.1\r\nHost: 127.0.0.1\r\nX-");
    }
    for (int i = 0; i < 200; ++i) {
        idle.fds.push_back(ConnectLoopback(port, Address(25 + i % 5)));
        SendAll(idle.fds.back(), kKeptRequest);
        ASSERT_EQ(ReadAnswer(idle.fds.back()).status, 200) << i;
    }
    // Every half-request is still open: the API and the stream serve the others.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Get("/api/v1/readers").status, 200);
    door->Place("E2003412013050001000A0FF");
    EXPECT_TRUE(StreamSays(stream, "E2003412013050001000A0FF", 10000));

    // The stalled ones are closed once their deadline passes; the idle ones stay usable.
    int closed = 0;
    for (const int fd : stalled.fds)
        closed += ClosedByPeer(fd, 10000) ? 1 : 0;
    EXPECT_EQ(closed, 1000);
    SendAll(idle.fds.front(), kKeptRequest);
    EXPECT_EQ(ReadAnswer(idle.fds.front()).status, 200);
    ::close(stream);
}

TEST_F(ApiTest, OneAddressGetsABoundedNumberOfConnections) {
    HttpOptions http;
    http.limits.max_connections_per_client = 8;
    Serve(http);
    Sockets held;
    for (int i = 0; i < 8; ++i) {
        held.fds.push_back(ConnectLoopback(port, "127.0.9.1"));
        SendAll(held.fds.back(), kKeptRequest);
        ASSERT_EQ(ReadAnswer(held.fds.back()).status, 200);
    }
    const int refused = ConnectLoopback(port, "127.0.9.1");
    EXPECT_TRUE(ClosedByPeer(refused, 5000));
    ::close(refused);
    // Another address is served, and so is the first once one of its connections goes.
    EXPECT_EQ(Get("/api/v1/readers").status, 200);
    ::close(held.fds.back());
    held.fds.pop_back();
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        const int again = ConnectLoopback(port, "127.0.9.1");
        SendAll(again, kKeptRequest);
        served = ReadAnswer(again, 1000).status == 200;
        ::close(again);
    }
    EXPECT_TRUE(served);
}

TEST_F(ApiTest, TheOldestIdleConnectionsMakeRoomForNewOnes) {
    HttpOptions http;
    http.limits.max_idle_connections = 4;
    Serve(http);
    Sockets kept;
    for (int i = 0; i < 6; ++i) {
        kept.fds.push_back(ConnectLoopback(port));
        SendAll(kept.fds.back(), kKeptRequest);
        ASSERT_EQ(ReadAnswer(kept.fds.back()).status, 200);
    }
    EXPECT_TRUE(ClosedByPeer(kept.fds[0], 5000));
    EXPECT_TRUE(ClosedByPeer(kept.fds[1], 5000));
    for (std::size_t i = 2; i < kept.fds.size(); ++i) {
        SendAll(kept.fds[i], kKeptRequest);
        EXPECT_EQ(ReadAnswer(kept.fds[i]).status, 200) << i;
    }
}

TEST_F(ApiTest, AConnectionThatSendsNothingIsClosedAtTheDeadline) {
    HttpOptions http;
    http.limits.request_deadline = 300ms;
    http.limits.idle_timeout = 300ms;
    Serve(http);
    Sockets silent;
    silent.fds.push_back(ConnectLoopback(port));  // never sends
    silent.fds.push_back(ConnectLoopback(port));  // one request, then nothing
    SendAll(silent.fds.back(), kKeptRequest);
    EXPECT_EQ(ReadAnswer(silent.fds.back()).status, 200);
    silent.fds.push_back(ConnectLoopback(port));  // a byte, and never the rest of the head
    SendAll(silent.fds.back(), "G");
    for (const int fd : silent.fds)
        EXPECT_TRUE(ClosedByPeer(fd, 10000));
}

}  // namespace
}  // namespace velmora::gateway::testing
