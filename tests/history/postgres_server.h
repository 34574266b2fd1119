// A PostgreSQL server of the test's own: Debian's initdb and pg_ctl, run as an unprivileged
// user (the server refuses root, and CI runs as root), with its data directory and socket in
// a temporary directory, on a free loopback port. A password is set for the test's role and
// given to clients through a password file, never a command line.
#pragma once

#include <string>

namespace velmora::gateway::history::test {

class PostgresServer {
  public:
    PostgresServer();  // initdb; fails the test when that is not possible
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    void Start();  // and wait until it takes connections
    void Stop();   // fast shutdown: connections are cut
    bool running() const { return running_; }

    int port() const { return port_; }
    // postgresql://velmora@127.0.0.1:PORT/DB (no password: see PasswordFile)
    std::string Url(const std::string& database = "velmora") const;
    std::string PasswordFile() const { return dir_ + "/password"; }
    // Creates a database owned by the test's role.
    void CreateDatabase(const std::string& name);
    // Runs SQL through psql in `database`; its output.
    std::string Sql(const std::string& database, const std::string& sql);

  private:
    std::string RunAsServerUser(const std::string& command) const;
    std::string dir_;
    std::string user_;
    int port_ = 0;
    bool running_ = false;
};

// The server shared by a test program (started at first use, stopped at exit).
PostgresServer& SharedPostgres();

// The directory of Debian's PostgreSQL programs, or "" when they are not installed.
std::string PostgresBinDir();

}  // namespace velmora::gateway::history::test
