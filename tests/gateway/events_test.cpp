// The event stream over HTTP: events as Server-Sent Events, resume by Last-Event-ID without
// a gap, and slow clients that never hold up the readers or the other clients.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include "api_fixture.h"

namespace velmora::gateway::testing {
namespace {

using namespace std::chrono_literals;

struct SseEvent {
    std::uint64_t id = 0;
    std::string type;
    nlohmann::json data;
};

// Reads the stream at `path` until `enough` holds for what came (or 5 s pass).
std::vector<SseEvent> ReadStream(int port, const std::string& path, httplib::Headers headers,
                                 const std::function<bool(const std::vector<SseEvent>&)>& enough,
                                 int* status = nullptr) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5);
    std::vector<SseEvent> events;
    std::string pending;
    const auto start = std::chrono::steady_clock::now();
    auto result = client.Get(path, headers, [&](const char* data, std::size_t length) {
        pending.append(data, length);
        for (std::size_t end; (end = pending.find("\n\n")) != std::string::npos;) {
            const std::string block = pending.substr(0, end);
            pending.erase(0, end + 2);
            SseEvent event;
            std::istringstream lines(block);
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("id: ", 0) == 0) event.id = std::stoull(line.substr(4));
                if (line.rfind("event: ", 0) == 0) event.type = line.substr(7);
                if (line.rfind("data: ", 0) == 0)
                    event.data = nlohmann::json::parse(line.substr(6));
            }
            if (!event.type.empty()) events.push_back(std::move(event));
        }
        return !enough(events) && std::chrono::steady_clock::now() - start < 5s;
    });
    if (status != nullptr) *status = result ? result->status : 0;
    return events;
}

class Events : public ApiTest {
  protected:
    void SetUp() override {
        for (int i = 0; i < 40; ++i) {
            char epc[25];
            std::snprintf(epc, sizeof epc, "E200000000000000000000%02d", i);
            door->Place(epc);
        }
        shelf->Place("E20000000000000000000099");
        door->round_ms = 5;
        Serve();
    }
};

TEST_F(Events, TheStreamCarriesTheDocumentedEventsAndResumesWithoutAGap) {
    std::vector<SseEvent> first =
        ReadStream(port, "/api/v1/events?summary_ms=0&after=0", {},
                   [](const std::vector<SseEvent>& events) { return events.size() >= 200; });
    ASSERT_GE(first.size(), 200u);
    std::set<std::string> types;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].id, i + 1);  // after=0: from the very first event, none left out
        EXPECT_EQ(first[i].data["id"], first[i].id);
        EXPECT_EQ(first[i].data["type"], first[i].type);
        types.insert(first[i].type);
    }
    EXPECT_TRUE(types.count("state") && types.count("appeared") && types.count("seen"));

    // Events go on while no one listens; the reconnect gets exactly those after the last id.
    const std::uint64_t last = first.back().id;
    ASSERT_TRUE(WaitUntil([&] { return gateway->events().LastId() > last + 300; }));
    std::vector<SseEvent> resumed =
        ReadStream(port, "/api/v1/events?summary_ms=0", {{"Last-Event-ID", std::to_string(last)}},
                   [](const std::vector<SseEvent>& events) { return events.size() >= 300; });
    ASSERT_GE(resumed.size(), 300u);
    for (std::size_t i = 0; i < resumed.size(); ++i)
        EXPECT_EQ(resumed[i].id, last + 1 + i);
}

TEST_F(Events, SummariesFiltersAndTheClientLimit) {
    std::vector<SseEvent> summaries =
        ReadStream(port, "/api/v1/events?summary_ms=200&types=summary&reader=door", {},
                   [](const std::vector<SseEvent>& events) { return events.size() >= 2; });
    ASSERT_GE(summaries.size(), 2u);
    const auto& summary = summaries[1].data;
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["interval_ms"], 200);
    EXPECT_GT(summary["reads"]["door"].get<int>(), 40);
    EXPECT_FALSE(summary["reads"].contains("shelf"));
    EXPECT_EQ(summary["tags"].size(), 40u);

    int status = 0;
    ReadStream(
        port, "/api/v1/events?reader=garage", {}, [](auto&) { return false; }, &status);
    EXPECT_EQ(status, 404);
    ReadStream(
        port, "/api/v1/events?types=seen,typo", {}, [](auto&) { return false; }, &status);
    EXPECT_EQ(status, 400);
}

// A client that connects and never reads: its socket fills, its own stream thread waits.
int StalledClient(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    const std::string request =
        "GET /api/v1/events?summary_ms=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request.data(), request.size()) < 0) return -1;
    return fd;
}

TEST_F(Events, SlowClientsHoldUpNeitherTheReadersNorTheOtherClients) {
    auto reads_in = [&](std::chrono::milliseconds span) {
        const auto before = gateway->Reader("door").reads;
        std::this_thread::sleep_for(span);
        return gateway->Reader("door").reads - before;
    };
    const auto alone = reads_in(600ms);
    std::vector<int> stalled;
    for (int i = 0; i < 20; ++i)
        stalled.push_back(StalledClient(port));
    ASSERT_TRUE(WaitUntil([&] {
        return gateway->Metrics().find("velmora_gateway_event_clients 20\n") != std::string::npos;
    }));
    // Once their sockets are full (the first second or two they still take events in), the
    // readers go on: a gateway that waited for these clients would read nothing from here on.
    // (The bound leaves room for a busy machine: 20 stream threads share its cores with every
    // other test of a parallel run, and the rate alone was measured under another load.)
    std::this_thread::sleep_for(2s);
    EXPECT_GT(reads_in(600ms), alone / 50);
    // ...a client that reads gets every event at once, and the API answers.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<SseEvent> live =
        ReadStream(port, "/api/v1/events?summary_ms=0", {},
                   [](const std::vector<SseEvent>& events) { return events.size() >= 500; });
    EXPECT_GE(live.size(), 500u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    for (std::size_t i = 1; i < live.size(); ++i)
        EXPECT_EQ(live[i].id, live[i - 1].id + 1);
    EXPECT_EQ(Get("/api/v1/readers/door").status, 200);
    for (const int fd : stalled)
        close(fd);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return gateway->Metrics().find("velmora_gateway_event_clients 0\n") !=
                   std::string::npos;
        },
        15000));
}

TEST_F(ApiTest, TheGatewayServesOnlyAsManyStreamsAsItHasRoomFor) {
    HttpOptions http;
    http.max_event_clients = 2;
    Serve(http);
    const int a = StalledClient(port);
    const int b = StalledClient(port);
    ASSERT_TRUE(WaitUntil([&] {
        return gateway->Metrics().find("velmora_gateway_event_clients 2\n") != std::string::npos;
    }));
    int status = 0;
    ReadStream(
        port, "/api/v1/events", {}, [](auto&) { return false; }, &status);
    EXPECT_EQ(status, 503);
    close(a);
    close(b);
}

}  // namespace
}  // namespace velmora::gateway::testing
