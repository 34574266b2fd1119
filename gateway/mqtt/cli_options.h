// The publisher's command-line options (--mqtt, --mqtt-ca, ...), for every program that offers
// an MQTT output: `velmora serve` and the tools beside it.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <vector>

#include "gateway/mqtt/options.h"

namespace velmora::gateway::mqtt {

// The options as added to an app: they fill `given` when parsed, and Apply copies the ones
// that were on the command line over options from elsewhere (a configuration file).
class MqttCommandLine {
  public:
    MqttCommandLine() = default;
    MqttCommandLine(const MqttCommandLine&) = delete;  // the parser points into it
    MqttCommandLine& operator=(const MqttCommandLine&) = delete;
    PublisherOptions given;
    void Apply(PublisherOptions& into) const;

  private:
    friend MqttCommandLine& AddMqttOptions(CLI::App& app, MqttCommandLine& line);
    std::vector<std::pair<const CLI::Option*, std::function<void(PublisherOptions&)>>> copies_;
};

// Adds the options to app (in a group "MQTT"); returns line.
MqttCommandLine& AddMqttOptions(CLI::App& app, MqttCommandLine& line);

}  // namespace velmora::gateway::mqtt
