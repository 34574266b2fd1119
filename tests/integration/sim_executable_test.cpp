// The velmora-sim executable run as a process: it says where it listens on its first stdout
// line, the library opens it there over a pty and over TCP, and SIGTERM stops it cleanly.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <velmora.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

// Starts the simulator as a child process, reads from its stdout where it listens, connects to it
// through the library's public calls and checks that SIGTERM ends it with exit status 0.
// SimProcess owns the child and the read end of its stdout pipe. A test takes the address from
// FirstLine before it can open the link, closes the link again and calls Terminate last. When an
// assertion ends a test early, the destructor still kills and reaps the child.
extern char** environ;

namespace {

constexpr int kComPort = 46;

class SimProcess {
  public:
    explicit SimProcess(std::vector<std::string> args) {
        args.insert(args.begin(), VELMORA_SIM_EXECUTABLE);
        std::vector<char*> argv;
        // The pointers are taken only after the insert above, which may move the strings. They
        // stay valid until the constructor returns, which is long enough for posix_spawn.
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // posix_spawn reports failure through its return value. Setting pid_ to -1 then makes
        // started() false and keeps the destructor from signalling anything.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        stdout_ = out[0];
    }
    // SIGKILL cannot be caught or ignored, so the waitpid after it does not hang on a child that
    // ignores SIGTERM.
    ~SimProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) ::close(stdout_);
    }

    // The first line the process prints (without the line end); empty after 5 s.
    std::string FirstLine() {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            // Each poll waits 100 ms at most, so the 5 s deadline is checked again even when the
            // child stays silent.
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            // A read of 0 bytes means the child closed its stdout. The partial line is dropped and
            // the caller gets an empty string.
            if (::read(stdout_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }

    // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
    int Terminate() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, 0);
        // The child is reaped here, so its pid may be reused; clearing it keeps the destructor
        // from killing an unrelated process.
        pid_ = -1;
        if (done <= 0 || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

// The address is taken by value, so anything the call writes to it stays in the local copy.
unsigned int SerialNumberOf(unsigned char address, int handle, int* result) {
    unsigned int serial = 0;
    *result = GetSeriaNo(&address, &serial, handle);
    return serial;
}

TEST(SimExecutable, ServesOnAPtyAndStopsOnSigterm) {
    SimProcess sim({"--pty", "--address", "0x05", "--fault", "cmd=0x4C,times=1,status=0xFB"});
    ASSERT_TRUE(sim.started());
    std::smatch m;
    // The match results hold iterators into this string, so it has to be a named variable that
    // outlives m.
    const std::string line = sim.FirstLine();
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(pty (/dev/pts/\d+))"))) << line;
    ASSERT_EQ(SetComPortDevice(kComPort, m[1].str().c_str()), 0);
    unsigned char address = 0xFF;
    int handle = -1;
    ASSERT_EQ(OpenComPort(kComPort, &address, VELMORA_BAUD_57600, &handle), 0);
    EXPECT_EQ(address, 0x05);
    EXPECT_EQ(handle, kComPort);
    int result = 0;
    SerialNumberOf(0x05, handle, &result);
    EXPECT_EQ(result, 0xFB);  // the fault rule of the command line, once
    // The rule had times=1 and was used up by the call before, so the same request now gets the
    // real serial number.
    EXPECT_EQ(SerialNumberOf(0x05, handle, &result), 0x00012345u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CloseSpecComPort(kComPort), 0);
    SetComPortDevice(kComPort, nullptr);
    EXPECT_EQ(sim.Terminate(), 0);
}

TEST(SimExecutable, ServesOnTcpAndStopsOnSigterm) {
    // Port 0 asks the system for a free port, so the real number is known only from the first
    // line.
    SimProcess sim({"--tcp", "0", "--tags", ""});
    ASSERT_TRUE(sim.started());
    std::smatch m;
    const std::string line = sim.FirstLine();
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(tcp 127\.0\.0\.1:(\d+))"))) << line;
    const int port = std::stoi(m[1].str());
    unsigned char address = 0xFF;
    int handle = -1;
    ASSERT_EQ(OpenNetPort(port, "127.0.0.1", &address, &handle), 0);
    EXPECT_EQ(address, 0x00);
    EXPECT_EQ(handle, port);
    // An empty field: the inventory finds nothing.
    static unsigned char tag_data[6000];
    unsigned char frame_byte = 0;
    // Both outputs start at 99, so the zeros expected below must have been written by the call.
    unsigned int length = 99;
    unsigned int count = 99;
    EXPECT_EQ(Inventory_G2(&address, 4, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0xFF, 10, 1,
                           tag_data, &frame_byte, &length, &count, handle),
              1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(CloseNetPort(handle), 0);
    EXPECT_EQ(sim.Terminate(), 0);
}

}  // namespace
