/*
 * Turns the options as given into the Settings the history runs with, filling in defaults for an
 * empty database or gateway id and throwing OptionError at the first value out of range. The id is
 * checked after its default is chosen, so a host name passes the same test as a configured one.
 */
#include "gateway/history/options.h"

#include <unistd.h>

#include <regex>

namespace velmora::gateway::history {

bool ValidGatewayId(const std::string& id) {
    static const std::regex kId("[A-Za-z0-9._-]{1,64}");
    return std::regex_match(id, kId);
}

// Each character outside the allowed set becomes '-', so "gate 7" gives "gate-7". The result is
// cut at 64 characters and falls back to "gateway" when empty, so it passes ValidGatewayId.
std::string HostGatewayId() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the name even if it
    // was cut.
    if (gethostname(name, sizeof name - 1) != 0) return "gateway";
    std::string id;
    for (const char* c = name; *c != '\0' && id.size() < 64; ++c) {
        const bool ok = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') ||
                        (*c >= '0' && *c <= '9') || *c == '.' || *c == '_' || *c == '-';
        id += ok ? *c : '-';
    }
    return id.empty() ? "gateway" : id;
}

Settings Resolve(const HistoryOptions& options) {
    Settings settings;
    try {
        settings.target =
            ParseTarget(options.database.empty() ? DefaultHistoryFile() : options.database,
                        options.password_file);
    } catch (const TargetError& error) {
        // Callers of Resolve then have one exception type to catch for a bad option.
        throw OptionError(error.what());
    }
    if (!options.password_file.empty() && settings.target.engine == Target::Engine::Sqlite) {
        throw OptionError("history password_file goes with a postgresql:// database");
    }
    settings.gateway_id = options.gateway_id.empty() ? HostGatewayId() : options.gateway_id;
    if (!ValidGatewayId(settings.gateway_id)) {
        throw OptionError("history gateway_id '" + settings.gateway_id +
                          "': use 1-64 letters, digits, '.', '_' or '-'");
    }
    // Both ends are allowed: flush_ms takes 1 and 60000, but not 0.
    auto bound = [](const char* name, long long value, long long min, long long max) {
        if (value < min || value > max) {
            throw OptionError(std::string("history ") + name + " " + std::to_string(value) +
                              ": use " + std::to_string(min) + " to " + std::to_string(max));
        }
    };
    bound("queue_items", static_cast<long long>(options.queue_items), 1, 100000000);
    bound("batch_items", static_cast<long long>(options.batch_items), 1, 1000000);
    bound("flush_ms", options.flush_ms, 1, 60000);
    bound("retention_interval_s", options.retention_every_s, 1, 86400);
    const std::pair<const char*, const TableRetention*> tables[] = {
        {"visits", &options.retention.visits},
        {"reads", &options.retention.reads},
        {"events", &options.retention.events},
        {"business events", &options.retention.business}};
    for (const auto& [name, table] : tables) {
        if (table->max_age_ms < 0 || table->max_rows < 0) {
            throw OptionError(std::string("history ") + name +
                              " retention: days and rows are 0 (no bound) or more");
        }
    }
    if (options.sqlite_max_bytes < 0) throw OptionError("history sqlite_max_mb: 0 or more");
    settings.raw = options.raw;
    settings.queue_items = options.queue_items;
    settings.batch_items = options.batch_items;
    settings.flush_ms = options.flush_ms;
    settings.retention = options.retention;
    settings.retention_every_s = options.retention_every_s;
    // Bytes become pages of 4096, rounded down but at least 8: 1048576 gives 256 pages, while
    // 10000 gives 2 and is raised to 8. Zero stays zero, for no bound.
    settings.sqlite_max_pages = options.sqlite_max_bytes > 0
                                    ? std::max<std::int64_t>(options.sqlite_max_bytes / 4096, 8)
                                    : 0;
    return settings;
}

}  // namespace velmora::gateway::history
