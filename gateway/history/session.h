// A database session as the migrations see it: the engines differ only in how they run a
// statement, which this hides.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gateway/history/sql.h"

namespace velmora::gateway::history {

class Session {
  public:
    virtual ~Session() = default;
    virtual void Exec(const std::string& text, const std::vector<sql::Value>& values = {}) = 0;
    // The first column of every row (a NULL as "").
    virtual std::vector<std::string> Column(const std::string& text,
                                            const std::vector<sql::Value>& values = {}) = 0;
    // The first column of the first row, or nothing.
    virtual std::optional<std::string> One(const std::string& text,
                                           const std::vector<sql::Value>& values = {}) = 0;
    virtual bool TableExists(const std::string& table) = 0;
    // Begins the transaction that migrates, and keeps other gateways from migrating at once.
    virtual void BeginMigration() = 0;
    virtual std::string Where() const = 0;  // "history FILE" or "history URL", for messages
};

}  // namespace velmora::gateway::history
