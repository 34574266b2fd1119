// Everything `velmora serve` can be told, from its configuration file and its command line.
// config_file.cpp maps the file's keys onto this struct in one table; a new output adds its
// fields here and its keys there.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "gateway/business/options.h"
#include "gateway/gateway.h"
#include "gateway/history/options.h"
#include "gateway/http_server.h"
#include "gateway/mqtt/options.h"
#include "gateway/nats/options.h"

namespace velmora::gateway {

struct ServeOptions {
    // The readers, the event ring, the tag table and the identities; the first event id is
    // taken from the clock when the gateway starts.
    GatewayOptions gateway;
    // The body limit, event clients, allowed origins, request log and [http] limits. Its
    // address comes from `listen` when that is given, its token from `token_file` or the
    // environment, its history from [history].
    HttpOptions http;
    std::optional<std::string> listen;  // "HOST:PORT" as given; none: http's host and port
    std::string token_file;             // the Bearer token, one line
    mqtt::PublisherOptions mqtt;        // url empty: no MQTT output
    nats::NatsOptions nats;             // servers empty: no NATS output
    // enabled false: no history (`velmora serve` turns it on before reading the file)
    history::HistoryOptions history;
    business::Options business;  // zones, doors, EPCIS capture, webhooks
};

// Reads a TOML configuration file into `options` (keys it does not name stay as they are).
// Throws ConfigError whose text names the file, the line and the key.
void ReadConfigFile(const std::string& path, ServeOptions& options);

class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace velmora::gateway
