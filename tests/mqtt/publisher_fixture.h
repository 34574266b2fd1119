// What the publisher tests share: the log lines an output gives its Log callback, kept for the
// test to read (MQTT and NATS), and an MQTT publisher's options for a test broker.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/mqtt/options.h"
#include "tests/mqtt/broker.h"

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
    // The first line that contains `part`, "" when none does.
    std::string First(const std::string& part) const {
        const std::vector<std::string> found = With(part);
        return found.empty() ? "" : found.front();
    }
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

// Quick reconnects, gateway id door-1.
inline PublisherOptions OptionsFor(const Broker& broker) {
    PublisherOptions options;
    options.url = broker.Url();
    options.gateway_id = "door-1";
    options.reconnect_min_ms = 50;
    options.reconnect_max_ms = 200;
    return options;
}

}  // namespace velmora::gateway::mqtt::test
