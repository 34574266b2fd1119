// What the history is told (the [history] table, --history and its options) and the checked
// form it runs with. Every check happens before anything opens, so a bad option is one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "gateway/history/rows.h"
#include "gateway/history/target.h"

namespace velmora::gateway::history {

class OptionError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

struct HistoryOptions {
    bool enabled = false;
    std::string database;              // a file or postgresql://...; empty: DefaultHistoryFile()
    std::string password_file;         // PostgreSQL: the password is its first line
    std::string gateway_id;            // empty: this machine's host name
    bool raw = false;                  // keep every read too (a shorter retention)
    std::size_t queue_items = 250000;  // events waiting in memory while the database is away
    std::size_t batch_items = 100000;  // events in one transaction at most
    int flush_ms = 200;                // the longest an event waits before its batch goes
    Retention retention;
    int retention_every_s = 300;
    std::int64_t sqlite_max_bytes = 0;  // SQLite: the most the file may grow to (0: no bound)
};

struct Settings {
    Target target;
    std::string gateway_id;
    bool raw = false;
    std::size_t queue_items = 0;
    std::size_t batch_items = 0;
    int flush_ms = 0;
    Retention retention;
    int retention_every_s = 0;
    std::int64_t sqlite_max_pages = 0;
};

// Throws OptionError naming the option at fault.
Settings Resolve(const HistoryOptions& options);

// This machine's host name reduced to the characters a gateway id may hold.
std::string HostGatewayId();
// 1-64 of A-Z a-z 0-9 . _ -
bool ValidGatewayId(const std::string& id);

}  // namespace velmora::gateway::history
