// The socket layer and the endpoint on a loopback port: one client at a time, a second one
// turned away with the connection event, a client that sends what cannot be read is answered
// and closed, and the next one is served.
#include <gtest/gtest.h>

#include <atomic>

#include "llrp/net/socket.h"
#include "llrp/server.h"
#include "tests/llrp/fake_reader.h"
#include "tests/llrp/llrp_client.h"
#include "tests/support/frames.h"

namespace velmora::llrp::testing {
namespace {

// Members are built top to bottom and destroyed in reverse, so the server goes away first, while
// the reader and clock it was given still exist. The reader runs on the fake clock and the server
// on the system one.
class ServerTest : public ::testing::Test {
  protected:
    FakeClock fake;
    FakeReader reader{fake};
    SystemClock clock;
    // Port 0 lets the system pick a free port; tests ask server.port() for the real one.
    ServerThread server{reader, clock, {"127.0.0.1", 0}};
};

TEST_F(ServerTest, OneClientAtATimeAndTheNextAfterABadOne) {
    Client first(server.port());
    ASSERT_TRUE(first.connected());
    EXPECT_EQ(first.ConnectionStatus(), connection::Success);

    // The first client is still connected here, which is what makes this one the extra.
    Client second(server.port());
    EXPECT_EQ(second.ConnectionStatus(), connection::FailedClientInitiatedConnectionExists);
    EXPECT_FALSE(second.Next()) << "the second client's connection is closed";

    // Turning the second client away must leave the first usable, and its answer carries the
    // request's own id, 31.
    ASSERT_TRUE(first.Send(Element::Message(msg::GetROSpecs), 31));
    const auto answer = first.Next();
    ASSERT_TRUE(answer && answer->message);
    EXPECT_EQ(answer->header.type, msg::GetROSpecsResponse);
    EXPECT_EQ(answer->header.id, 31U);

    // A length the endpoint cannot trust: an ERROR_MESSAGE, then the connection closes.
    ASSERT_TRUE(first.Send(velmora::testing::FromHex("043E7FFFFFFF00000020")));
    const auto error = first.Next();
    ASSERT_TRUE(error && error->message);
    EXPECT_EQ(error->header.type, msg::ErrorMessage);
    // The error has to arrive before the close, so it is read first and only then is the end of
    // the connection expected.
    EXPECT_FALSE(first.Next());

    // This succeeds only if the server gave up the first connection by itself, since the object
    // first is still in scope.
    Client third(server.port());
    EXPECT_EQ(third.ConnectionStatus(), connection::Success);
    ASSERT_TRUE(third.Send(Element::Message(msg::CloseConnection), 5));
    const auto closed = third.Next();
    ASSERT_TRUE(closed && closed->message);
    EXPECT_EQ(closed->header.type, msg::CloseConnectionResponse);
    EXPECT_FALSE(third.Next());
}

// A clock the test steps from its own thread while the server reads it.
class SteppedClock : public Clock {
  public:
    std::uint64_t SteadyMs() override { return ms.load(); }
    std::uint64_t UtcMicros() override { return 1'766'000'000'000'000ULL + ms.load() * 1000; }
    std::atomic<std::uint64_t> ms{1000};
};

// A client that connects and sends three header bytes, or nothing, holds the one client slot
// only until its deadline: then it is dropped and the next client is served.
TEST(ServerSlot, AClientThatStopsSendingGivesUpTheSlotAtItsDeadline) {
    FakeClock fake;
    FakeReader reader{fake};
    SteppedClock clock;
    ServerThread server{reader, clock, {"127.0.0.1", 0}};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> sends;
        std::uint64_t deadline_ms;
    };
    const Case cases[] = {
        {"three header bytes", {0x04, 0x3E, 0x00}, Endpoint::kWholeMessageMs},
        {"nothing", {}, Endpoint::kFirstMessageMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client squatter(server.port());
        ASSERT_EQ(squatter.ConnectionStatus(), connection::Success);
        if (!c.sends.empty()) {
            ASSERT_TRUE(squatter.Send(c.sends));
        }
        // Before the deadline the slot is taken. The second newcomer is turned away in a later
        // turn of the server's loop than the first, so by then the server has taken the
        // squatter's bytes (sent before the first came) and timed them on the clock as it is.
        for (int turn = 0; turn < 2; ++turn) {
            Client early(server.port());
            EXPECT_EQ(early.ConnectionStatus(), connection::FailedClientInitiatedConnectionExists);
        }
        clock.ms += c.deadline_ms;
        EXPECT_FALSE(squatter.Next()) << "the squatter's connection is closed";
        Client next(server.port());
        ASSERT_EQ(next.ConnectionStatus(), connection::Success);
        ASSERT_TRUE(next.Send(Element::Message(msg::CloseConnection), 9));
        const auto closed = next.Next();
        ASSERT_TRUE(closed && closed->message);
        EXPECT_EQ(closed->header.type, msg::CloseConnectionResponse);
        EXPECT_FALSE(next.Next());
    }
}

// The socket layer itself: a connection's peer, non-blocking reads, a close, a port in use.
TEST(LlrpSockets, AcceptReceiveCloseAndAPortInUse) {
    std::string error;
    const auto listener = net::Listener::Open("127.0.0.1", 0, error);
    ASSERT_TRUE(listener) << error;
    ASSERT_NE(listener->port(), 0);

    // The first listener still holds the port, so this Open returns nothing and puts the reason in
    // error.
    EXPECT_FALSE(net::Listener::Open("127.0.0.1", listener->port(), error));
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(listener->port()) +
                         ": Address already in use"),
              std::string::npos)
        << error;

    // Held by pointer so that the reset below can close the client's end in the middle of the
    // test.
    auto client = std::make_unique<Client>(listener->port());
    ASSERT_TRUE(client->connected());
    // With no connection yet, null is passed and only the listener is waited for.
    ASSERT_TRUE(listener->Wait(nullptr, 3000).listener);
    const auto connection = listener->Accept();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->peer().rfind("127.0.0.1:", 0), 0U) << connection->peer();

    std::uint8_t buffer[16];
    // Receive tells an idle connection (-2) from one the peer has closed (0, at the end).
    EXPECT_EQ(connection->Receive(buffer), -2) << "nothing has arrived yet";
    EXPECT_FALSE(listener->Wait(connection.get(), 0).client);
    ASSERT_TRUE(client->Send({1, 2, 3}));
    ASSERT_TRUE(listener->Wait(connection.get(), 3000).client);
    // A short read gives the bytes that came, 3 of a possible 16.
    EXPECT_EQ(connection->Receive(buffer), 3);
    EXPECT_EQ(buffer[2], 3);

    const std::vector<std::uint8_t> message = EncodeMessage(Element::Message(msg::Keepalive), 9);
    ASSERT_TRUE(connection->Send(message, 1000));
    const auto received = client->Next();
    ASSERT_TRUE(received && received->message);
    EXPECT_EQ(received->header.id, 9U);

    client.reset();
    // A close also wakes the wait, and the Receive after it returns 0.
    ASSERT_TRUE(listener->Wait(connection.get(), 3000).client);
    EXPECT_EQ(connection->Receive(buffer), 0) << "the peer closed";
}

TEST(LlrpListenAddress, ParsesHostAndPort) {
    std::string error;
    struct Case {
        const char* text;
        const char* host;
        std::uint16_t port;
    };
    for (const Case& c : {Case{"127.0.0.1:5084", "127.0.0.1", 5084},
                          Case{"[::1]:6000", "::1", 6000}, Case{"localhost:1", "localhost", 1},
                          Case{"5085", "127.0.0.1", 5085}, Case{":5086", "127.0.0.1", 5086}}) {
        const auto address = ParseListenAddress(c.text, error);
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
    // 70000 is above 65535, the largest port.
    for (const char* bad : {"127.0.0.1:", "127.0.0.1:70000", "host:port", ""}) {
        EXPECT_FALSE(ParseListenAddress(bad, error)) << bad;
        EXPECT_NE(error.find("HOST:PORT"), std::string::npos);
    }
}

}  // namespace
}  // namespace velmora::llrp::testing
