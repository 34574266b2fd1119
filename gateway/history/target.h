// Where the history lives: a SQLite file, or a PostgreSQL server by URL. A password never
// comes on the command line or inside the URL (it would sit in the process list and in shell
// histories): it comes from a file, or from libpq's own environment (PGPASSWORD, PGPASSFILE).
#pragma once

#include <stdexcept>
#include <string>

namespace velmora::gateway::history {

class TargetError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

struct Target {
    enum class Engine { Sqlite, Postgres };
    Engine engine = Engine::Sqlite;
    std::string path;           // SQLite: the file
    std::string url;            // PostgreSQL: the URL as given (without a password)
    std::string password_file;  // PostgreSQL: the password is this file's first line
    std::string Text() const;   // for messages and logs: never a password
};

// "postgresql://..." or "postgres://..." is a server, "sqlite:PATH" or anything else a file.
// Throws TargetError for an empty text or a URL that holds a password.
Target ParseTarget(const std::string& text, const std::string& password_file = "");

// The URL with any password replaced by "***", for a message about a text that was refused.
std::string MaskPassword(const std::string& text);

// The SQLite file `velmora serve` uses when it is given none:
// $XDG_STATE_HOME/velmora/history.sqlite, else ~/.local/state/velmora/history.sqlite, else
// ./velmora-history.sqlite.
std::string DefaultHistoryFile();

}  // namespace velmora::gateway::history
