/*
 * Declares the history's command-line options and lays them over the configuration. CLI11 fills a
 * HistoryCommandLine while it parses, and Apply, called afterwards, changes only what was given.
 */
#include "gateway/history/cli_options.h"

namespace velmora::gateway::history {

// The options are bound to the members of line by reference, so line must outlive the parsing.
void AddHistoryOptions(CLI::App& command, HistoryCommandLine& line) {
    command
        .add_option("--history", line.database,
                    "Where the read history goes: a SQLite FILE or postgresql://user@host/db "
                    "(default: a file under ~/.local/state/velmora)")
        ->type_name("FILE|URL");
    command.add_flag("--no-history", line.off, "Keep no read history");
    command.add_flag("--history-raw", line.raw,
                     "Keep every read in the history too, not only the visits");
    command
        .add_option("--history-password-file", line.password_file,
                    "PostgreSQL: the password is this file's first line")
        ->type_name("FILE");
    command
        .add_option("--history-gateway-id", line.gateway_id,
                    "The id that marks this gateway's rows (default: the host name)")
        ->type_name("ID");
}

void HistoryCommandLine::Apply(HistoryOptions& options) const {
    // Naming a database also turns the history on, even where the configuration had it off.
    if (database) {
        options.enabled = true;
        options.database = *database;
    }
    if (raw) options.raw = true;
    if (password_file) options.password_file = *password_file;
    if (gateway_id) options.gateway_id = *gateway_id;
    // Comes last so that --no-history wins when --history is given too.
    if (off) options.enabled = false;
}

}  // namespace velmora::gateway::history
