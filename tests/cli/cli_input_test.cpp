// Bad input as a user gives it: each is refused in one line on stderr that names the option,
// the value and what it may be (exit 2), before anything reaches the reader; devices that are
// no serial port and TCP peers that are no reader are told apart (exit 1).
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One command line and how it must fail: says is a part of the expected stderr text, and status is
// 1 when the device is at fault or 2 when the arguments are.
struct BadInput {
    std::vector<std::string> args;
    std::string says;
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadInput. Without it a failing case would be shown as the raw bytes of the struct instead of its
// arguments.
void PrintTo(const BadInput& input, std::ostream* out) {
    *out << ::testing::PrintToString(input.args);
}

// Holds no state of its own; each BadInput in the table below becomes a separate test.
class CliBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(CliBadInput, IsOneLineNamingWhatIsWrong) {
    const BadInput& input = GetParam();
    const Finished done = RunTool(input.args);
    EXPECT_EQ(done.status, input.status) << done.err;
    EXPECT_THAT(done.err, HasSubstr(input.says));
    // Counting newlines catches both a second line of explanation and a message that lacks its
    // final newline.
    EXPECT_EQ(std::count(done.err.begin(), done.err.end(), '\n'), 1) << done.err;
    EXPECT_THAT(done.err, Not(HasSubstr("Usage")));
    // Errors must stay off stdout, where a script would take them for results.
    EXPECT_EQ(done.out, "");
}

// Names a tag in the permalock and kill cases, so that they get past the "name the tag" refusal
// and reach the one that asks for --yes.
const std::string kEpc = "E2003412013050001000A000";

// The first four cases name a path that cannot serve as a reader and exit with 1; the rest are
// refused for their arguments with 2. Many numbers lie one step past their limit: power 31 of 30,
// address 256 of 255, 126 words of 125. In the last case 488 hex digits at four to a word are 122
// words, one above 121. For gpio, 0x1F sets bit 4 while the outputs are bits 0-3. The unknown
// command comes with a port X that is no device, yet the command is what the message must name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadInput,
    ::testing::Values(
        BadInput{
            {"--port", "/dev/null", "info"}, "velmora info: /dev/null is not a serial device", 1},
        BadInput{{"--port", "/tmp", "info"}, "velmora info: /tmp is a directory", 1},
        BadInput{
            {"--port", VELMORA_SAMPLE_TAGS, "info"}, "is not a serial device (a regular file)", 1},
        BadInput{{"--port", "/dev/velmora-none", "info"}, "/dev/velmora-none does not exist", 1},
        BadInput{{"--sim", "inventory", "--rounds", "0"},
                 "velmora inventory: --rounds: 0 is out of range: give a whole number of 1 or "
                 "more",
                 2},
        BadInput{{"--sim", "inventory", "--duration", "abc"},
                 "velmora inventory: --duration: 'abc' is not a number: give seconds above 0",
                 2},
        BadInput{{"--port", "X", "frobnicate"},
                 "velmora: unknown command 'frobnicate'; the commands are: info, inventory, "
                 "read, write,",
                 2},
        BadInput{{"--sim", "config", "--power", "31"},
                 "velmora config: --power: 31 is out of range: give a whole number from 0 to 30",
                 2},
        BadInput{{"--sim", "config", "--region", "6"},
                 "--region: 6 is out of range: give a whole number from 1 to 5",
                 2},
        BadInput{{"frequencies", "--region", "6"},
                 "velmora frequencies: --region: 6 is out of range: give a whole number from 1 "
                 "to 5",
                 2},
        BadInput{{"--sim", "read", "--words", "126"},
                 "--words: 126 is out of range: give a whole number from 0 to 125",
                 2},
        BadInput{{"--address", "256", "--sim", "info"},
                 "velmora info: --address: '256' is not a reader address (0-255",
                 2},
        BadInput{{"--baud", "1234", "--sim", "info"},
                 "--baud: '1234' is not one of 9600, 19200, 38400, 57600, 115200",
                 2},
        BadInput{{"--sim", "read", "--mask", "epc:32:16:ZZZZ"},
                 "velmora read: --mask: 'ZZZZ' is not hex",
                 2},
        BadInput{{"--tcp", "127.0.0.1:80", "info"},
                 "velmora info: --tcp: the port must be 1024-65535",
                 2},
        BadInput{{"--sim", "gpio", "--set", "0x1F"},
                 "velmora gpio: --set: 0x1F sets bits the reader has no outputs for; it has "
                 "four outputs, bits 0-3 (0x00-0x0F)",
                 2},
        BadInput{{"--sim", "write", "--data", "1234"},
                 "velmora write: name the tag with --epc HEX or --mask BANK:ADDR:BITS:HEX, or "
                 "give --any-tag",
                 2},
        BadInput{
            {"--sim", "lock", "--area", "user", "--mode", "lock"}, "velmora lock: name the tag", 2},
        BadInput{{"--sim", "kill", "--password", "DEAD0002"}, "velmora kill: name the tag", 2},
        BadInput{{"--sim", "lock", "--epc", kEpc, "--area", "user", "--mode", "permalock"},
                 "cannot be undone: add --yes to confirm (no terminal to ask on)",
                 2},
        BadInput{{"--sim", "kill", "--epc", kEpc, "--password", "DEAD0002"},
                 "velmora kill: kill tag " + kEpc + " cannot be undone: add --yes",
                 2},
        BadInput{{"--sim", "write", "--any-tag", "--data", std::string(488, 'A')},
                 "velmora write: --data: 122 words do not fit one request; at most 121",
                 2}));

// The ranges in the help are those the refusals above state, so a changed limit has to be changed
// in the help, the messages and both tests.
TEST(CliHelp, NamesTheRangeOfEveryNumber) {
    const Finished config = RunTool({"config", "--help"});
    EXPECT_EQ(config.status, 0);
    EXPECT_THAT(config.out, HasSubstr("RF power in dBm (0-30)"));
    EXPECT_THAT(config.out, HasSubstr("Region 1-5"));
    EXPECT_THAT(RunTool({"read", "--help"}).out, HasSubstr("Words to read, 0-125"));
    EXPECT_THAT(RunTool({"--help"}).out, HasSubstr("Reader address, 0-255"));
}

// A loopback TCP peer that is no reader: it closes each connection at once, or answers the
// first request on it with a line of text and keeps it open.
class NotAReader {
  public:
    // The address leaves the port at 0, so the kernel picks a free one and getsockname reads it
    // back into port_. The thread starts last, when listener_ and port_ are set; as listen has
    // already run, a connection made before the first accept waits in the queue.
    explicit NotAReader(bool text) : text_(text) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // The order matters: stop_ is set first, then shutdown wakes an accept that is blocked (on
    // Linux), so that Serve returns and join can finish. Only after join is open_ read, because
    // the thread adds to it without a lock.
    ~NotAReader() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
        for (const int fd : open_)
            close(fd);
    }
    std::string where() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    // Runs on thread_ and handles one connection at a time. A failed accept, as after the
    // destructor's shutdown, ends the loop.
    void Serve() {
        while (!stop_) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            if (!text_) {
                close(fd);
                continue;
            }
            // Answers the request, as a server of another protocol would.
            char request[64];
            // Waits for the tool to send something first, so the text arrives as an answer to a
            // request. Zero or less means the peer closed or the receive failed, and there is
            // nobody to answer.
            if (recv(fd, request, sizeof request, 0) <= 0) {
                close(fd);
                continue;
            }
            // 24 characters of status line and two line ends of 2 bytes each make the 28 bytes
            // that the tool's message must count.
            const std::string line = "HTTP/1.1 400 Bad Request\r\n\r\n";
            [[maybe_unused]] const ssize_t sent = send(fd, line.data(), line.size(), 0);
            // Kept open until the destructor, because closing here could make the tool report a
            // closed connection instead of bytes that are no frames.
            open_.push_back(fd);
        }
    }
    bool text_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the destructor writes it on the test's thread while Serve reads it on its
    // own.
    std::atomic<bool> stop_{false};
    std::vector<int> open_;
    std::thread thread_;
};

TEST(CliTcpPeer, ThatClosesTheConnectionIsNamedSo) {
    const NotAReader peer(false);
    const Finished done = RunTool({"--tcp", peer.where(), "info"});
    EXPECT_EQ(done.status, 1);
    EXPECT_THAT(done.err, HasSubstr("velmora info: cannot open " + peer.where() +
                                    ": the connection was closed by the peer (0x30)"));
    // The baud rate has no part in a TCP connection, so advice to change it would mislead.
    EXPECT_THAT(done.err, Not(HasSubstr("--baud")));
}

TEST(CliTcpPeer, ThatIsNotListeningRefusesAndIsNamedSo) {
    // A loopback port nobody listens on: bound, then closed.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 yields a port that was free, and listen is never called on it, so a
    // connection attempt is refused.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    const std::string where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    for (const std::vector<std::string>& reader :
         {std::vector<std::string>{"--tcp", where},
          std::vector<std::string>{"--reader", "tcp://" + where}}) {
        std::vector<std::string> args = reader;
        args.push_back("info");
        const Finished done = RunTool(args);
        EXPECT_EQ(done.status, 1);
        // "cannot connect" is for a connection that never came about; a peer that accepts and then
        // closes is reported with "cannot open" in the test before.
        EXPECT_THAT(done.err, HasSubstr("velmora info: cannot connect to " + where +
                                        ": the connection was refused"));
    }
}

TEST(CliTcpPeer, ThatAnswersWithTextIsNoReader) {
    const NotAReader peer(true);
    const Finished done = RunTool({"--tcp", peer.where(), "info"});
    EXPECT_EQ(done.status, 1);
    EXPECT_THAT(done.err, HasSubstr("28 bytes came that are not reader frames, text such as "
                                    "\"HTTP/1.1 400 Bad Request...\" (0x30): is this a reader? "
                                    "check the port"));
    EXPECT_THAT(done.err, Not(HasSubstr("--baud")));
}

TEST(CliTcpPeer, ASilentReaderOnTcpIsNeverToldToChangeTheBaudRate) {
    // The fault makes the simulated reader silent for command 0x47 only, so the server still comes
    // up and the connection opens before gpio waits in vain.
    SimServer sim(true, {"--fault", "cmd=0x47,silent"});
    ASSERT_TRUE(sim.up());
    const Finished done = sim.Run({"gpio"});
    EXPECT_EQ(done.status, 1);
    // Compares the whole of stderr, so added advice about the baud rate would fail here without a
    // check of its own.
    EXPECT_EQ(done.err,
              "velmora gpio: no byte from the reader within 1 s (0x30): check that the reader is "
              "up, the port and --address\n");
}

}  // namespace
}  // namespace velmora::cli_testing
