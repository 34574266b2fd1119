// Everything `velmora serve` can be told, from its configuration file and its command line.
// config_file.cpp maps the file's keys onto this struct in one table; a new output adds its
// fields here and its keys there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gateway/business/options.h"
#include "gateway/gateway.h"
#include "gateway/history/options.h"
#include "gateway/http/limits.h"
#include "gateway/mqtt/options.h"
#include "gateway/nats/options.h"

namespace velmora::gateway {

struct ServeOptions {
    std::vector<ReaderConfig> readers;
    std::string listen = "127.0.0.1:8080";
    std::string token_file;                    // the Bearer token, one line
    std::vector<std::string> allowed_origins;  // exact origins that may call the API from a page
    std::size_t event_ring = 10000;
    std::size_t max_tags = 100000;
    bool identities = true;  // each tag's decoded EPC (pure_uri and its fields) everywhere
    std::size_t max_body_bytes = std::size_t{64} * 1024;
    std::size_t max_event_clients = 32;
    bool log_requests = false;
    http::Limits http_limits;     // connections and deadlines ([http]); max_body_bytes above
    mqtt::PublisherOptions mqtt;  // url empty: no MQTT output
    nats::NatsOptions nats;       // servers empty: no NATS output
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
