#include "gateway/mqtt/cli_options.h"

namespace velmora::gateway::mqtt {

void AddMqttOptions(CLI::App& app, PublisherOptions& options) {
    const std::string group = "MQTT";
    app.add_option("--mqtt", options.url,
                   "publish the events to this broker: mqtt://host[:1883] or mqtts://host[:8883]")
        ->group(group);
    app.add_option("--mqtt-ca", options.ca_file,
                   "mqtts: CA certificates (PEM) the broker's certificate must chain to "
                   "(default: the system's)")
        ->group(group);
    app.add_option("--mqtt-user", options.username, "user name for the broker's login")
        ->group(group);
    app.add_option("--mqtt-password-file", options.password_file,
                   "file whose first line is the password (never on the command line)")
        ->group(group);
    app.add_option("--mqtt-client-id", options.client_id,
                   "MQTT client id (default: velmora-<gateway id>)")
        ->group(group);
    app.add_option("--mqtt-gateway-id", options.gateway_id,
                   "this gateway's topic level (default: the host name)")
        ->group(group);
    app.add_option("--mqtt-prefix", options.prefix, "first topic level(s)")
        ->capture_default_str()
        ->group(group);
    app.add_option("--mqtt-queue-events", options.queue_events,
                   "events held in memory while the broker is away; past it the oldest are dropped")
        ->capture_default_str()
        ->group(group);
    app.add_option("--mqtt-queue-bytes", options.queue_bytes, "bytes held in memory, likewise")
        ->capture_default_str()
        ->group(group);
    app.add_option("--mqtt-spool", options.spool_dir,
                   "keep undelivered events in this directory, across restarts")
        ->group(group);
    app.add_option("--mqtt-spool-bytes", options.spool_bytes,
                   "bound of the spool's files; past it the oldest are dropped")
        ->capture_default_str()
        ->group(group);
    app.add_flag("--mqtt-commands", options.commands,
                 "accept the HTTP API's operations on <prefix>/<gateway>/cmd/<operation> (lets any "
                 "client allowed to publish there write tags)")
        ->group(group);
}

}  // namespace velmora::gateway::mqtt
