/*
 * Turns the gateway's state events into log lines and leaves out repeats. said_ holds the last
 * line per reader, guarded by mutex_ together with the stream, and a reader that connects is
 * mentioned only when trouble was reported before.
 */
#include "gateway/reader_state_log.h"

#include <nlohmann/json.hpp>

namespace velmora::gateway {

ReaderStateLog::ReaderStateLog(std::ostream& err, std::map<std::string, std::string> uris)
    : err_(err), uris_(std::move(uris)) {}

void ReaderStateLog::Publish(const Event& event) {
    if (event.type != "state") return;
    // With exceptions off, invalid JSON gives a discarded value, which the object test below
    // drops.
    const nlohmann::json body = nlohmann::json::parse(event.json, nullptr, false);
    if (!body.is_object()) return;
    const std::string state = body.value("state", "");
    const std::string message = body.value("message", "");
    const std::string uri = uris_.count(event.reader) ? uris_.at(event.reader) : "";
    std::string line;
    const std::lock_guard lock(mutex_);
    std::string& said = said_[event.reader];
    if (state == "offline") {
        line = "reader " + event.reader + " (" + uri + ") is not up: " + message;
        // A message that says the reader is not tried again must not be followed by a promise to
        // try.
        if (message.find("not tried again") == std::string::npos) line += "; trying again";
    } else if (state == "lost") {
        line = "reader " + event.reader + " lost its link (" + body.value("error", "") +
               "); reconnecting";
    } else if (state == "connected" && !said.empty() && said.rfind("up", 0) != 0) {
        line = "reader " + event.reader + " is up";
        // Replaces the last trouble line, so the same failure is printed again if it returns,
        // while further connected events stay silent.
        said = "up";
        err_ << "velmora serve: " << line << "\n" << std::flush;
        return;
    } else {
        return;
    }
    if (line == said) return;
    said = line;
    err_ << "velmora serve: " << line << "\n" << std::flush;
}

}  // namespace velmora::gateway
