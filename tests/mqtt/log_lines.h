// The log lines an output gives its Log callback, kept for the test to read (the MQTT and the
// NATS publisher tests).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::gateway::mqtt::test {

class LogLines {
  public:
    std::function<void(const std::string& line)> Sink() {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    // The lines that contain `part`.
    std::vector<std::string> With(const std::string& part) const {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const auto& line : lines_) {
            if (line.find(part) != std::string::npos) found.push_back(line);
        }
        return found;
    }
    std::vector<std::string> All() const { return With(""); }
    // Every line, each ended by a newline: for a failure's message.
    std::string Text() const {
        std::string all;
        for (const auto& line : All())
            all += line + "\n";
        return all;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace velmora::gateway::mqtt::test
