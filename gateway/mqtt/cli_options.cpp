/*
 * Registers the MQTT options on a command-line parser and later lays the ones the user typed over
 * settings from elsewhere. Parsing writes into line.given, and for each option a small copy
 * function is kept beside the parser's own record of it. The order is add, parse, then Apply. Both
 * the app and line must outlive these steps, because the parser writes into line and line keeps
 * pointers to the app's options.
 */
#include "gateway/mqtt/cli_options.h"

#include <type_traits>

namespace velmora::gateway::mqtt {

void MqttCommandLine::Apply(PublisherOptions& into) const {
    for (const auto& [option, copy] : copies_) {
        // The count tells a typed option from an untouched one, even when the typed value equals
        // the default. Without this test, defaults would overwrite the configuration file.
        if (option->count() > 0) copy(into);
    }
}

MqttCommandLine& AddMqttOptions(CLI::App& app, MqttCommandLine& line) {
    PublisherOptions& o = line.given;
    // Takes the field as a member pointer, so the same field serves as the parser's target in
    // given and as the place to copy to in Apply.
    const auto add = [&](const char* name, auto PublisherOptions::*field, const char* type,
                         const char* help) {
        CLI::Option* option = app.add_option(name, o.*field, help)->group("MQTT")->type_name(type);
        using Value = std::remove_reference_t<decltype(o.*field)>;
        // Shows a default in the help only when it differs from the type's empty value, so an
        // unset string or a 0 prints none.
        if (!(o.*field == Value{})) option->capture_default_str();
        // o refers to line.given, not to a local, so the reference captured here stays good after
        // this function returns, as long as line lives.
        line.copies_.emplace_back(option,
                                  [&o, field](PublisherOptions& into) { into.*field = o.*field; });
    };
    add("--mqtt", &PublisherOptions::url, "URL",
        "Publish the events to this broker: mqtt://host[:1883] or mqtts://host[:8883]");
    add("--mqtt-ca", &PublisherOptions::ca_file, "FILE",
        "mqtts: CA certificates (PEM) the broker's certificate must chain to (default: the "
        "system's)");
    add("--mqtt-user", &PublisherOptions::username, "NAME", "User name for the broker's login");
    add("--mqtt-password-file", &PublisherOptions::password_file, "FILE",
        "File whose first line is the password (never on the command line)");
    add("--mqtt-client-id", &PublisherOptions::client_id, "ID",
        "MQTT client id (default: velmora-<gateway id>)");
    add("--mqtt-gateway-id", &PublisherOptions::gateway_id, "ID",
        "This gateway's topic level (default: the host name)");
    add("--mqtt-prefix", &PublisherOptions::prefix, "LEVELS", "First topic level(s)");
    add("--mqtt-queue-events", &PublisherOptions::queue_events, "N",
        "Events held in memory while the broker is away; past it the oldest are dropped");
    add("--mqtt-queue-bytes", &PublisherOptions::queue_bytes, "N",
        "Bytes held in memory, likewise");
    add("--mqtt-spool", &PublisherOptions::spool_dir, "DIR",
        "Keep undelivered events in this directory, across restarts");
    add("--mqtt-spool-bytes", &PublisherOptions::spool_bytes, "N",
        "Bound of the spool's files; past it the oldest are dropped");
    // Lists are split at commas: "appeared,gone" gives two entries. In Apply a typed list replaces
    // the whole list from elsewhere; the two are not merged.
    const auto list = [&](const char* name, std::vector<std::string> PublisherOptions::*field,
                          const char* help) {
        CLI::Option* option =
            app.add_option(name, o.*field, help)->group("MQTT")->type_name("LIST")->delimiter(',');
        line.copies_.emplace_back(option,
                                  [&o, field](PublisherOptions& into) { into.*field = o.*field; });
    };
    list("--mqtt-events", &PublisherOptions::events,
         "Event types that go out: appeared,seen,gone,state,settings,summary,business "
         "(default: all)");
    list("--mqtt-include", &PublisherOptions::include,
         "Only tags whose EPC or identity matches one of these (E2801160* for a prefix)");
    list("--mqtt-exclude", &PublisherOptions::exclude, "Never tags whose EPC or identity matches");
    add("--mqtt-summary-ms", &PublisherOptions::summary_ms, "MS",
        "One summary per tag and interval instead of its reads (0: off)");
    add("--mqtt-batch-events", &PublisherOptions::batch_events, "N",
        "With --mqtt-batch: at most this many events in one message");
    // Flags take no value name, so they are added without the helpers above, but they need their
    // own entry in copies_ all the same, or Apply would ignore them.
    CLI::Option* batch =
        app.add_flag("--mqtt-batch", o.batch,
                     "A reader's events of one inventory round as one JSON array on "
                     "<prefix>/<gateway>/<reader>/batch")
            ->group("MQTT");
    line.copies_.emplace_back(batch, [&o](PublisherOptions& into) { into.batch = o.batch; });
    CLI::Option* commands =
        app.add_flag("--mqtt-commands", o.commands,
                     "Accept the HTTP API's operations on <prefix>/<gateway>/cmd/<operation> (lets "
                     "any client allowed to publish there write tags)")
            ->group("MQTT");
    // When the flag is absent, a value set in the configuration file stays in force.
    line.copies_.emplace_back(commands,
                              [&o](PublisherOptions& into) { into.commands = o.commands; });
    return line;
}

}  // namespace velmora::gateway::mqtt
