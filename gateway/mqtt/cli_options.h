// The publisher's command-line options (--mqtt, --mqtt-ca, ...), for every program that offers
// an MQTT output: `velmora serve` and the tools beside it.
#pragma once

#include <CLI/CLI.hpp>

#include "gateway/mqtt/options.h"

namespace velmora::gateway::mqtt {

// Adds the options to app (in a group "MQTT"), filling options when parsed.
void AddMqttOptions(CLI::App& app, PublisherOptions& options);

}  // namespace velmora::gateway::mqtt
