// NATS servers of the test's own: Debian's nats-server with JetStream, each with a configuration
// file and a store directory in a temporary directory, on free loopback ports; three of them
// form a cluster (routes to each other), one stands alone. Kill (SIGKILL) and Start again keep
// the ports and the store, as a server that crashed and came back.
#pragma once

#include <nats/nats.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/mqtt/broker.h"

namespace velmora::gateway::nats::test {

using mqtt::test::TempDir;

struct ServerConfig {
    std::string user;  // non-empty: the one account, with password
    std::string password;
    bool tls = false;            // serve TLS with a certificate for 127.0.0.1 signed by CaFile()
    std::string nkey_seed_file;  // non-empty: the one user, by its NKey (seed in this file)
};

class Cluster {
  public:
    explicit Cluster(int size = 3, ServerConfig config = {});
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    void Start();           // every server, then waits until JetStream answers (fails the test)
    void Start(int index);  // one server
    void Kill(int index);   // SIGKILL
    void KillAll();
    int Size() const { return static_cast<int>(servers_.size()); }
    std::string Urls() const;  // nats://127.0.0.1:p1,nats://127.0.0.1:p2,...
    std::string Url(int index) const;
    std::string Name(int index) const { return "n" + std::to_string(index); }
    int IndexOf(const std::string& name) const;  // -1 when none
    std::string CaFile() const { return dir_.path() + "/ca.pem"; }
    std::string OtherCaFile() const { return dir_.path() + "/other-ca.pem"; }
    std::string Logs() const;

  private:
    struct Server {
        int client_port = 0;
        int route_port = 0;
        pid_t pid = -1;
    };
    void WriteConfig(int index) const;
    std::string NkeyPublic() const;
    void MakeCertificates();
    ServerConfig config_;
    TempDir dir_;
    std::vector<Server> servers_;
};

// One message of a stream as it was stored.
struct Stored {
    std::uint64_t stream_sequence = 0;
    std::int64_t stored_ns = 0;  // the stream's time of storing it
    std::string subject;
    std::string message_id;
    std::string data;
};

// A plain JetStream client of the test.
class Client {
  public:
    explicit Client(const std::string& urls);
    ~Client();
    // Every message of the stream, in stream order (empty when there is no such stream).
    std::vector<Stored> ReadAll(const std::string& stream);
    std::uint64_t Count(const std::string& stream);  // messages in the stream, 0 when none
    std::string Leader(const std::string& stream);   // server name of the stream's leader
    int Replicas(const std::string& stream);         // configured replicas, 0 when none
    void AddStream(const std::string& stream, const std::string& subjects, int replicas);

  private:
    natsConnection* nc_ = nullptr;
    jsCtx* js_ = nullptr;
};

}  // namespace velmora::gateway::nats::test
