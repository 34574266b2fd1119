// The start of every store: is this database ours, how old is it, and the migrations it
// lacks. The engines differ only in how they run a statement, which Session hides.
#pragma once

#include <cstdint>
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

// Checks the schema's version and runs what is missing (with migrate), in one transaction.
// Throws StoreError: Foreign, Newer, or Failed.
void CheckAndMigrate(Session& session, bool migrate);

}  // namespace velmora::gateway::history
