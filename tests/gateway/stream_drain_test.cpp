// The event stream sends what is pending whole: each write carries everything the ring holds
// for the client (up to the server's bound for one piece), the next piece follows as soon as
// the client took the last, and nothing is lost on the way.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "api_fixture.h"
#include "raw_http.h"

namespace velmora::gateway::testing {
namespace {

using namespace std::chrono_literals;

struct PieceEvent {
    std::uint64_t id = 0;
    std::string type;
};

// One chunk of the stream's body (one write of the server's), as the events it carries.
struct Piece {
    std::size_t bytes = 0;
    std::vector<PieceEvent> events;
};

// Reads a chunked event stream from `socket` piece by piece, until `enough` holds.
class PieceReader {
  public:
    explicit PieceReader(int socket) : socket_(socket) {}

    std::vector<Piece> ReadUntil(const std::function<bool(const std::vector<Piece>&)>& enough) {
        std::vector<Piece> pieces;
        ReadTo("\r\n\r\n");
        const std::string head = Take(pending_.find("\r\n\r\n") + 4);
        if (head.rfind("HTTP/1.1 200", 0) != 0) throw std::runtime_error("answer: " + head);
        while (!enough(pieces)) {
            ReadTo("\r\n");
            const std::size_t size = std::stoul(Take(pending_.find("\r\n") + 2), nullptr, 16);
            if (size == 0) break;
            ReadCount(size + 2);
            pieces.push_back(Parse(Take(size + 2).substr(0, size)));
        }
        return pieces;
    }

  private:
    static Piece Parse(const std::string& text) {
        Piece piece;
        piece.bytes = text.size();
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\n\n", start)) != std::string::npos;
             start = end + 2) {
            PieceEvent event;
            std::istringstream lines(text.substr(start, end - start));
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("id: ", 0) == 0) event.id = std::stoull(line.substr(4));
                if (line.rfind("event: ", 0) == 0) event.type = line.substr(7);
            }
            if (!event.type.empty()) piece.events.push_back(std::move(event));
        }
        return piece;
    }
    void ReadTo(const std::string& mark) {
        while (pending_.find(mark) == std::string::npos)
            Receive();
    }
    void ReadCount(std::size_t count) {
        while (pending_.size() < count)
            Receive();
    }
    void Receive() {
        char buffer[65536];
        const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
        if (got <= 0) throw std::runtime_error("the stream ended early");
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    std::string Take(std::size_t count) {
        std::string taken = pending_.substr(0, count);
        pending_.erase(0, count);
        return taken;
    }

    int socket_;
    std::string pending_;
};

class StreamDrain : public ApiTest {
  protected:
    // Serves 40 tags at the door, read every 5 ms, until the ring holds `backlog` events;
    // then stops both readers so that the backlog stays as it is.
    std::uint64_t Backlog(std::size_t piece_bytes, std::uint64_t backlog) {
        for (int i = 0; i < 40; ++i) {
            char epc[25];
            std::snprintf(epc, sizeof epc, "E200000000000000000000%02d", i);
            door->Place(epc);
        }
        door->round_ms = 5;
        HttpOptions http;
        http.limits.stream_piece_bytes = piece_bytes;
        Serve(http);
        EXPECT_TRUE(WaitUntil([&] { return gateway->events().LastId() >= backlog; }, 20000));
        EXPECT_EQ(Call("POST", "/api/v1/readers/door/inventory/stop").status, 200);
        EXPECT_EQ(Call("POST", "/api/v1/readers/shelf/inventory/stop").status, 200);
        return gateway->events().LastId();
    }

    // Follows the stream from the run's first event until it has every id up to `last`.
    std::vector<Piece> Follow(std::uint64_t last) {
        const int socket = ConnectLoopback(port);
        timeval limit{20, 0};  // a read that hangs fails the test rather than holding it
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        SendAll(socket,
                "GET /api/v1/events?summary_ms=0&after=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        PieceReader reader(socket);
        std::vector<Piece> pieces;
        try {
            pieces = reader.ReadUntil([&](const std::vector<Piece>& so_far) {
                for (const Piece& piece : so_far)
                    for (const PieceEvent& event : piece.events)
                        if (event.id >= last) return true;
                return false;
            });
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        close(socket);
        return pieces;
    }

    // Every id from 1 to at least `last`, each once and in order, and no "dropped".
    static void ExpectWhole(const std::vector<Piece>& pieces, std::uint64_t last) {
        std::uint64_t expected = 1;
        for (const Piece& piece : pieces) {
            for (const PieceEvent& event : piece.events) {
                EXPECT_NE(event.type, "dropped");
                ASSERT_EQ(event.id, expected);
                ++expected;
            }
        }
        EXPECT_GT(expected, last);
    }
};

TEST_F(StreamDrain, ABacklogComesWholeInOnePieceWhenTheBoundAllows) {
    const std::uint64_t last = Backlog(8 * 1024 * 1024, 1500);
    ASSERT_GE(last, 1500u);
    const std::vector<Piece> pieces = Follow(last);
    ExpectWhole(pieces, last);
    // The greeting ("retry: ..."), then the whole backlog in the first write after it.
    ASSERT_GE(pieces.size(), 2u);
    EXPECT_TRUE(pieces[0].events.empty());
    ASSERT_FALSE(pieces[1].events.empty());
    EXPECT_GE(pieces[1].events.back().id, last);
}

TEST_F(StreamDrain, ABacklogBeyondTheBoundComesInBoundedPiecesWithoutALoss) {
    constexpr std::size_t kPiece = 16 * 1024;
    const std::uint64_t last = Backlog(kPiece, 1500);
    ASSERT_GE(last, 1500u);
    const std::vector<Piece> pieces = Follow(last);
    ExpectWhole(pieces, last);
    // A piece ends with the event that took it past the bound: one event's size at most over.
    ASSERT_GT(pieces.size(), 2u);
    for (const Piece& piece : pieces)
        EXPECT_LT(piece.bytes, kPiece + 4096);
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        if (pieces[i + 1].events.empty() || pieces[i + 1].events.front().id > last) break;
        EXPECT_GE(pieces[i].bytes, kPiece);  // a full piece while more of the backlog waited
    }
}

}  // namespace
}  // namespace velmora::gateway::testing
