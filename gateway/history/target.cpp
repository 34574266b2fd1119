/*
 * Sorts the text given for the history into a SQLite file or a PostgreSQL URL. ParseTarget refuses
 * an empty text, then looks for a PostgreSQL URL, then refuses any other scheme, and takes what is
 * left as a file path. HasPassword decides whether a URL is refused, and the errors that quote the
 * text pass it through MaskPassword first. DefaultHistoryFile stands apart and builds a path from
 * the environment.
 */
#include "gateway/history/target.h"

#include <cstdlib>
#include <regex>

namespace velmora::gateway::history {
namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool IsPostgresUrl(const std::string& text) {
    return StartsWith(text, "postgresql://") || StartsWith(text, "postgres://");
}

// The user-info part of a URL ("user:password@"), if any.
bool HasPassword(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    const std::size_t start = scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    const std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) {
        return true;
    }
    // libpq also takes ?password=... in the query
    static const std::regex kQueryPassword("[?&]password=", std::regex::icase);
    return std::regex_search(url, kQueryPassword);
}

}  // namespace

std::string Target::Text() const {
    return engine == Engine::Sqlite ? path : url;
}

std::string MaskPassword(const std::string& text) {
    static const std::regex kUserInfo("(://[^:/?#@]*):[^@/?#]*@");
    static const std::regex kQuery("([?&]password=)[^&]*", std::regex::icase);
    return std::regex_replace(std::regex_replace(text, kUserInfo, "$1:***@"), kQuery, "$1***");
}

Target ParseTarget(const std::string& text, const std::string& password_file) {
    if (text.empty()) throw TargetError("--history: give a file or a postgresql:// URL");
    Target target;
    // Has to come before the test for "://" below, which would refuse these URLs too.
    if (IsPostgresUrl(text)) {
        if (HasPassword(text)) {
            throw TargetError("--history " + MaskPassword(text) +
                              ": a password in the URL is refused (it would show in the process "
                              "list); put it in a file (password_file in [history]) or in "
                              "PGPASSFILE/PGPASSWORD");
        }
        target.engine = Target::Engine::Postgres;
        target.url = text;
        target.password_file = password_file;
        return target;
    }
    if (text.find("://") != std::string::npos) {
        throw TargetError("--history " + MaskPassword(text) +
                          ": not a database URL this gateway knows (postgresql://... or a file)");
    }
    target.path = StartsWith(text, "sqlite:") ? text.substr(7) : text;
    if (target.path.empty()) throw TargetError("--history sqlite: names no file");
    return target;
}

std::string DefaultHistoryFile() {
    // Only an absolute path counts; an empty or relative value falls through to HOME, and that to
    // the working directory.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return std::string(state) + "/velmora/history.sqlite";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return std::string(home) + "/.local/state/velmora/history.sqlite";
    }
    return "velmora-history.sqlite";
}

}  // namespace velmora::gateway::history
