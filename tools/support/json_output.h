// The --json output every command shares (docs/velmora-json.schema.json describes it): one
// JSON object per line on stdout, each with "time" (ISO 8601 UTC with milliseconds) first;
// errors too, as {"time": ..., "error": {"command", "message", "result", "tag_error"}}.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

namespace CLI {
class App;
}

namespace velmora::tool {

// Adds --json to `command`; every command's flag is the one switch JsonOutput() reads.
void AddJsonFlag(CLI::App& command, const std::string& what);
bool JsonOutput();
void SetJsonOutput(bool on);

// "15:04:05" or "15:04:05.123", local time, for text output
std::string TimeOfDay(std::chrono::system_clock::time_point when, bool millis);

// "2026-12-22T15:04:05.123Z"
std::string IsoTime(std::chrono::system_clock::time_point when);

// Prints `fields` as one line, "time" first (now, unless `fields` has one), and flushes.
void EmitJson(const nlohmann::json& fields);
void EmitJson(const nlohmann::json& fields, std::chrono::system_clock::time_point when);

}  // namespace velmora::tool
