/*
 * Runs a private mosquitto broker for tests on a loopback port, keeping its configuration, data,
 * log and certificates in a temporary directory. Constructing a Broker picks the port and writes
 * the files; Start then forks the process and waits until the port accepts connections. Stop and
 * Kill end it with different signals and set pid_ back to -1, the mark for no process, after which
 * Start can run it again on the same port and data. The destructor kills the process before it
 * removes the directory.
 */
#include "tests/mqtt/broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace velmora::gateway::mqtt::test {
namespace {

// Connects and closes at once: success means that something is listening on the port.
bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

// The port in the zeroed address is 0, so bind picks a free one and getsockname reads it back. A
// failure returns 0.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return 0;
    }
    close(fd);
    return ntohs(address.sin_port);
}

// Waits for the program and returns its exit status, or -1 if it could not be forked or was ended
// by a signal. 127 means that it could not be executed. Its output is discarded.
int RunProgram(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the list by this null.
        args.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // No search through PATH takes place, so the first argument has to be a path.
        execv(args[0], args.data());
        // _exit leaves out the exit handlers and buffered output that the child copied from the
        // test process.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-mqtt-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the path is taken from it afterwards.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, as a destructor must not
    // throw.
    std::filesystem::remove_all(path_, ignored);
}

Broker::Broker(BrokerConfig config) : config_(std::move(config)) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmora-broker-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    port_ = FreeLoopbackPort();

    // The stream stays open through the constructor and is flushed when it ends, so the file is
    // complete before Start can be called.
    std::ofstream conf(dir_ + "/mosquitto.conf");
    conf << "listener " << port_ << " 127.0.0.1\n"
         << "allow_anonymous " << (config_.anonymous ? "true" : "false") << "\n"
         << "persistence true\npersistence_location " << dir_ << "/\n"
         << "autosave_interval 0\n"
         << "max_queued_messages 0\nmax_inflight_messages 1000\nset_tcp_nodelay true\n"
         << "log_dest file " << dir_ << "/broker.log\nlog_type error\nlog_type warning\n"
         << "log_type notice\nlog_type information\n"
         // Started as root, mosquitto would change to its own user, which cannot read here.
         << "user " << (geteuid() == 0 ? "root" : "mosquitto") << "\n";
    if (!config_.user.empty()) {
        const std::string file = dir_ + "/passwords";
        EXPECT_EQ(RunProgram(
                      {VELMORA_MOSQUITTO_PASSWD, "-c", "-b", file, config_.user, config_.password}),
                  0)
            << "mosquitto_passwd failed";
        conf << "password_file " << file << "\n";
    }
    if (config_.tls) {
        // Must write the same three file names that the configuration gets below.
        MakeCertificates();
        conf << "cafile " << dir_ << "/ca.pem\ncertfile " << dir_ << "/server.pem\nkeyfile " << dir_
             << "/server.key\n";
    }
}

// The order matters: the CA certificate comes first, then the server's key and request, then the
// CA signs that request. The address goes in as a subjectAltName because clients connect by IP and
// check it there. A failed ASSERT returns from here and skips the later steps.
void Broker::MakeCertificates() {
    const std::string ca_key = dir_ + "/ca.key";
    const std::string key = dir_ + "/server.key";
    const std::string request = dir_ + "/server.csr";
    const std::string extensions = dir_ + "/server.ext";
    std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1\n";
    const std::string openssl = "/usr/bin/openssl";
    ASSERT_EQ(RunProgram({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                          ca_key, "-out", CaFile(), "-days", "2", "-subj", "/CN=velmora test CA"}),
              0);
    ASSERT_EQ(RunProgram({openssl, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                          request, "-subj", "/CN=127.0.0.1"}),
              0);
    ASSERT_EQ(RunProgram({openssl, "x509", "-req", "-in", request, "-CA", CaFile(), "-CAkey",
                          ca_key, "-CAcreateserial", "-out", dir_ + "/server.pem", "-days", "2",
                          "-extfile", extensions}),
              0);
}

Broker::~Broker() {
    Kill();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string Broker::Url() const {
    return std::string(config_.tls ? "mqtts" : "mqtt") + "://127.0.0.1:" + std::to_string(port_);
}

std::string Broker::Log() const {
    std::ifstream file(dir_ + "/broker.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void Broker::Start() {
    ASSERT_LT(pid_, 0) << "the broker runs already";
    pid_ = fork();
    if (pid_ == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(VELMORA_MOSQUITTO, VELMORA_MOSQUITTO, "-c", (dir_ + "/mosquitto.conf").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid_, 0) << "fork failed";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Accepts(port_)) {
        int status = 0;
        // Checks without blocking whether the child has ended. It has then been reaped, so pid_ is
        // cleared to keep Kill from signalling a process id that may belong to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            FAIL() << "mosquitto (" VELMORA_MOSQUITTO ") exited at once:\n" << Log();
        }
        // Here pid_ stays set, so the destructor still ends the process.
        if (std::chrono::steady_clock::now() > deadline) {
            FAIL() << "mosquitto does not accept on port " << port_ << ":\n" << Log();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// SIGTERM lets mosquitto shut down in order and save its persistent data. Waiting for it means
// that the port is no longer held when this returns.
void Broker::Stop() {
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// SIGKILL cannot be handled, so the broker ends as in a crash, without a final save. Does nothing
// when no broker runs, which lets the destructor call it after a Stop.
void Broker::Kill() {
    if (pid_ < 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace velmora::gateway::mqtt::test
