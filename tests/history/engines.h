// The two engines the same tests run on: a SQLite file in a temporary directory, and a fresh
// database on the test program's PostgreSQL server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gateway/history/open_store.h"
#include "gateway/history/options.h"
#include "gateway/history/target.h"
#include "postgres_server.h"

namespace velmora::gateway::history::test {

enum class Engine { Sqlite, Postgres };

std::string EngineName(const ::testing::TestParamInfo<Engine>& info);

// A database of its own for one test.
class Database {
  public:
    explicit Database(Engine engine);
    ~Database();
    Engine engine() const { return engine_; }
    // What --history takes: the file, or the URL (the password comes from the file).
    std::string Text() const;
    const std::string& password_file() const { return password_file_; }
    Target target() const { return ParseTarget(Text(), password_file_); }
    std::unique_ptr<Store> Open(OpenOptions options = {}) const {
        return OpenStore(target(), options);
    }
    // The writer's settings on this database.
    Settings WriterSettings(const std::string& gateway = "gw1", bool raw = true) const;
    // Stops and starts the database: PostgreSQL's server, or (SQLite) a lock on the file held
    // by another connection, so that every write waits and fails as with a server away.
    void MakeUnavailable();
    void MakeAvailable();
    const std::string& dir() const { return dir_; }

  private:
    Engine engine_;
    std::string dir_;
    std::string name_;
    std::string password_file_;
    void* blocker_ = nullptr;  // sqlite3*: the connection that holds the lock
};

std::string TempDir(const std::string& tag);

}  // namespace velmora::gateway::history::test
