// A mosquitto broker of the test's own: started from Debian's mosquitto binary with a
// configuration file of its own, on a free loopback port, in a temporary directory, and stopped
// by the test (never the system's service). Stop and Start again keep the port and, with
// persistence, the subscribers' sessions, as a broker restarted by its operator would.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmora::gateway::mqtt::test {

struct BrokerConfig {
    bool anonymous = true;
    std::string user;  // with anonymous = false: the one account
    std::string password;
    bool tls = false;  // serve TLS with a certificate for 127.0.0.1 signed by CaFile()
};

class Broker {
  public:
    explicit Broker(BrokerConfig config = {});
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    void Start();  // fails the test when the broker does not come up within 5 s
    void Stop();   // SIGTERM and wait: the broker saves its sessions first
    void Kill();   // SIGKILL

    int port() const { return port_; }
    std::string Url() const;
    const std::string& dir() const { return dir_; }
    std::string CaFile() const { return dir_ + "/ca.pem"; }
    std::string Log() const;  // the broker's log so far

  private:
    void MakeCertificates();
    BrokerConfig config_;
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A free TCP port on 127.0.0.1.
int FreeLoopbackPort();

// Runs a program with arguments, waits for it; its exit status (-1 when it could not run).
int RunProgram(const std::vector<std::string>& argv);

// A temporary directory removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace velmora::gateway::mqtt::test
