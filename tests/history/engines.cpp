#include "engines.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

namespace velmora::gateway::history::test {

std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

std::string TempDir(const std::string& tag) {
    std::string pattern = "/tmp/velmora-" + tag + "-XXXXXX";
    return mkdtemp(pattern.data());
}

Database::Database(Engine engine) : engine_(engine), dir_(TempDir("history")) {
    if (engine_ == Engine::Postgres) {
        static std::atomic<int> counter{0};
        name_ = "h" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        PostgresServer& server = SharedPostgres();
        server.CreateDatabase(name_);
        password_file_ = server.PasswordFile();
    }
}

Database::~Database() {
    MakeAvailable();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string Database::Text() const {
    if (engine_ == Engine::Sqlite) return dir_ + "/history.sqlite";
    return SharedPostgres().Url(name_);
}

Settings Database::WriterSettings(const std::string& gateway, bool raw) const {
    HistoryOptions options;
    options.enabled = true;
    options.database = Text();
    options.password_file = password_file_;
    options.gateway_id = gateway;
    options.raw = raw;
    options.flush_ms = 20;
    return Resolve(options);
}

void Database::MakeUnavailable() {
    if (engine_ == Engine::Postgres) {
        SharedPostgres().Stop();
        return;
    }
    sqlite3* db = nullptr;
    sqlite3_open((dir_ + "/history.sqlite").c_str(), &db);
    sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    blocker_ = db;
}

void Database::MakeAvailable() {
    if (engine_ == Engine::Postgres) {
        if (!SharedPostgres().running()) SharedPostgres().Start();
        return;
    }
    if (blocker_ == nullptr) return;
    auto* db = static_cast<sqlite3*>(blocker_);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    blocker_ = nullptr;
}

}  // namespace velmora::gateway::history::test
