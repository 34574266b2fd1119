// What the MQTT publisher is told (command line or configuration file) and the checked form it
// runs with. Every check happens here, before anything connects, so a bad option is one clear
// line at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gateway/mqtt/option_error.h"
#include "gateway/mqtt/selection.h"

namespace velmora::gateway::mqtt {

struct PublisherOptions {
    std::string url;            // mqtt://host[:port] or mqtts://host[:port]
    std::string ca_file;        // mqtts: the CA certificates the broker's certificate must chain to
    std::string username;       // empty: no login
    std::string password_file;  // the password is the file's first line; never on the command line
    std::string client_id;      // default: "velmora-<gateway id>"
    std::string gateway_id;     // default: this machine's host name
    std::string prefix = "velmora";     // first topic level(s)
    std::size_t queue_events = 100000;  // events held in memory while the broker is away
    std::size_t queue_bytes = std::size_t{64} * 1024 * 1024;  // ... and their bytes
    std::string spool_dir;                                    // empty: no spool on disk
    std::uint64_t spool_bytes = 1024ull * 1024 * 1024;        // bound of the spool's files
    bool commands = false;             // accept operations on <prefix>/<gateway>/cmd/<operation>
    std::vector<std::string> events;   // the types that go out (selection.h); empty: all
    std::vector<std::string> include;  // EPC or identity patterns
    std::vector<std::string> exclude;
    int summary_ms = 0;  // > 0: one summary per tag and interval instead of its reads
    bool batch = false;  // a reader's round as one array on <reader>/batch
    std::size_t batch_events = 1000;
    int keepalive_s = 30;
    int reconnect_min_ms = 500;  // the first pause after a failed attempt; doubles up to max
    int reconnect_max_ms = 30000;
};

struct BrokerAddress {
    bool tls = false;
    std::string host;
    int port = 1883;
    std::string Text() const;  // as the user wrote it, without credentials: mqtts://host:8883
};

// Parses mqtt://host[:port] and mqtts://host[:port] (IPv6 as [::1]). A user name or password
// inside the URL is refused: it would sit in the process list and in shell histories.
// `origin` is where the URL came from, as messages name it ("--mqtt", "gateway.toml:4: mqtt.url").
BrokerAddress ParseBrokerUrl(const std::string& url, const std::string& origin = "--mqtt");

// The options, checked and completed with their defaults.
struct Settings {
    BrokerAddress broker;
    std::string ca_file;
    std::string username;
    std::string password;  // read from the password file; never logged
    std::string client_id;
    std::string gateway_id;
    std::string prefix;
    std::size_t queue_events = 0;
    std::size_t queue_bytes = 0;
    std::string spool_dir;
    std::uint64_t spool_bytes = 0;
    bool commands = false;
    Selection selection;
    int keepalive_s = 30;
    int reconnect_min_ms = 500;
    int reconnect_max_ms = 30000;
};

// Throws OptionError naming the option at fault.
Settings Resolve(const PublisherOptions& options);

// This machine's host name reduced to the characters a gateway id may hold.
std::string DefaultGatewayId();

// A gateway id or client id: 1-64 of A-Z a-z 0-9 . _ -
bool ValidId(const std::string& id);

}  // namespace velmora::gateway::mqtt
