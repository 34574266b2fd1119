#include "postgres_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace velmora::gateway::history::test {
namespace {

constexpr const char* kPassword = "history-test-password";
constexpr const char* kUnprivileged = "nobody";

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::string Run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        out += buffer.data();
    const int rc = pclose(pipe);
    if (status != nullptr) *status = rc;
    return out;
}

}  // namespace

std::string PostgresBinDir() {
    for (const char* version : {"17", "16", "15", "14", "13"}) {
        const std::string dir = std::string("/usr/lib/postgresql/") + version + "/bin";
        if (std::filesystem::exists(dir + "/initdb")) return dir;
    }
    return "";
}

PostgresServer::PostgresServer() {
    const std::string bin = PostgresBinDir();
    if (bin.empty()) {
        ADD_FAILURE() << "PostgreSQL's server programs are not installed: "
                         "scripts/install-deps.sh build (the postgresql package)";
        return;
    }
    char pattern[] = "/tmp/velmora-pg-XXXXXX";
    dir_ = mkdtemp(pattern);
    user_ = geteuid() == 0 ? kUnprivileged : "";
    std::ofstream(dir_ + "/password") << kPassword << "\n";
    std::ofstream(dir_ + "/superuser") << kPassword << "\n";
    if (!user_.empty()) {
        Run("chown -R " + user_ + " " + dir_);
        Run("chmod 0700 " + dir_);
    }
    int status = 0;
    const std::string out = RunAsServerUser(bin + "/initdb -D " + dir_ +
                                            "/data -U postgres --auth-local=trust "
                                            "--auth-host=scram-sha-256 --pwfile=" +
                                            dir_ +
                                            "/superuser -E UTF8 "
                                            "--no-sync");
    if (!std::filesystem::exists(dir_ + "/data/PG_VERSION")) {
        ADD_FAILURE() << "initdb failed: " << out << " (status " << status << ")";
        return;
    }
    port_ = FreePort();
    Start();
    Sql("postgres", std::string("CREATE ROLE velmora LOGIN CREATEDB PASSWORD '") + kPassword + "'");
    CreateDatabase("velmora");
}

PostgresServer::~PostgresServer() {
    Stop();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string PostgresServer::RunAsServerUser(const std::string& command) const {
    if (user_.empty()) return Run(command);
    return Run("runuser -u " + user_ + " -- " + command);
}

void PostgresServer::Start() {
    if (running_ || port_ == 0) return;
    const std::string bin = PostgresBinDir();
    const std::string out = RunAsServerUser(
        bin + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/server.log -w -t 30 -o \"-p " +
        std::to_string(port_) + " -k " + dir_ +
        " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=40\" start");
    running_ = out.find("server started") != std::string::npos;
    if (!running_) {
        std::ifstream log(dir_ + "/server.log");
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        ADD_FAILURE() << "pg_ctl start failed: " << out << "\n" << text;
    }
}

void PostgresServer::Stop() {
    if (!running_) return;
    RunAsServerUser(PostgresBinDir() + "/pg_ctl -D " + dir_ + "/data -m fast -w stop");
    running_ = false;
}

std::string PostgresServer::Url(const std::string& database) const {
    return "postgresql://velmora@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

void PostgresServer::CreateDatabase(const std::string& name) {
    Sql("postgres", "CREATE DATABASE \"" + name + "\" OWNER velmora");
}

std::string PostgresServer::Sql(const std::string& database, const std::string& sql) {
    std::ofstream(dir_ + "/statement.sql") << sql << ";\n";
    if (!user_.empty()) Run("chown " + user_ + " " + dir_ + "/statement.sql");
    return RunAsServerUser(PostgresBinDir() + "/psql -X -q -At -v ON_ERROR_STOP=1 -h " + dir_ +
                           " -p " + std::to_string(port_) + " -U postgres -d " + database + " -f " +
                           dir_ + "/statement.sql");
}

PostgresServer& SharedPostgres() {
    static PostgresServer* server = new PostgresServer();  // stopped by the atexit below
    static const bool registered = [] {
        std::atexit([] { delete server; });
        return true;
    }();
    (void)registered;
    return *server;
}

}  // namespace velmora::gateway::history::test
