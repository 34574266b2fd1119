/*
 * Holds the process-wide --json switch and writes the output lines. EmitJson builds the complete
 * line first and takes the lock just to write it, so lines from several threads do not mix.
 */
#include "support/json_output.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>

namespace velmora::tool {
namespace {

bool g_json = false;
std::mutex g_line_mutex;  // a second Ctrl-C's totals must not cut into a line being written

}  // namespace

void AddJsonFlag(CLI::App& command, const std::string& what) {
    command.add_flag("--json", g_json, what + " (docs/velmora-json.schema.json)");
}

bool JsonOutput() {
    return g_json;
}

void SetJsonOutput(bool on) {
    g_json = on;
}

std::string IsoTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // The remainder of the epoch count in milliseconds: 5123 ms gives 123, printed after second 5
    // as ".123"; 7 is padded to ".007".
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03dZ", text, static_cast<int>(ms));
    return out;
}

std::string TimeOfDay(std::chrono::system_clock::time_point when, bool millis) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    std::string out = text;
    if (millis) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
            1000;
        std::snprintf(text, sizeof text, ".%03d", static_cast<int>(ms));
        out += text;
    }
    return out;
}

void EmitJson(const nlohmann::json& fields, std::chrono::system_clock::time_point when) {
    // The ordered type keeps insertion order, which puts "time" first; plain nlohmann::json would
    // sort it among the other keys.
    nlohmann::ordered_json line;
    // A "time" given in fields wins over `when` and must be a string, or get throws.
    line["time"] = fields.contains("time") ? fields["time"].get<std::string>() : IsoTime(when);
    for (const auto& [key, value] : fields.items()) {
        if (key != "time") line[key] = value;
    }
    const std::string text = line.dump() + "\n";
    const std::lock_guard<std::mutex> lock(g_line_mutex);
    // Flushed per line so that a program reading a pipe sees each record at once.
    std::cout << text << std::flush;
}

void EmitJson(const nlohmann::json& fields) {
    EmitJson(fields, std::chrono::system_clock::now());
}

}  // namespace velmora::tool
