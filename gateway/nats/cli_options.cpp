/*
 * Registers the NATS options with a CLI11 parser and later copies the ones that were typed over a
 * set of options read elsewhere. AddNatsOptions binds each option to a field of line.given and
 * records a copy function beside it; Apply runs the functions of the options the parser has
 * counted. The order is AddNatsOptions, parse, Apply, and line must live through all three, as the
 * parser and the copy functions refer into it.
 */
#include "gateway/nats/cli_options.h"

#include <type_traits>

namespace velmora::gateway::nats {

void NatsCommandLine::Apply(NatsOptions& into) const {
    // count() is 0 for an option left out, so a prefix from a configuration file stays unless
    // --nats-prefix was typed, although given then holds the default prefix.
    for (const auto& [option, copy] : copies_) {
        if (option->count() > 0) copy(into);
    }
}

NatsCommandLine& AddNatsOptions(CLI::App& app, NatsCommandLine& line) {
    NatsOptions& o = line.given;
    // field is a pointer to member, so one lambda serves text and number options alike, and the
    // same pointer later names the field to copy in Apply.
    const auto add = [&](const char* name, auto NatsOptions::*field, const char* type,
                         const char* help) {
        CLI::Option* option = app.add_option(name, o.*field, help)->group("NATS")->type_name(type);
        using Value = std::remove_reference_t<decltype(o.*field)>;
        // The help shows a default only where it differs from an empty or zero value:
        // --nats-prefix shows velmora, --nats-ca shows none.
        if (!(o.*field == Value{})) option->capture_default_str();
        line.copies_.emplace_back(option,
                                  [&o, field](NatsOptions& into) { into.*field = o.*field; });
    };
    add("--nats", &NatsOptions::servers, "URLS",
        "Store the events in a JetStream stream through these servers: "
        "nats://host[:4222][,nats://...] or tls://...");
    add("--nats-ca", &NatsOptions::ca_file, "FILE",
        "CA certificates (PEM) the servers' certificates must chain to (TLS)");
    add("--nats-creds", &NatsOptions::creds_file, "FILE", "A user's credentials file (JWT + seed)");
    add("--nats-nkey-seed", &NatsOptions::nkey_seed_file, "FILE",
        "File whose first line is a user's NKey seed (SU...)");
    add("--nats-user", &NatsOptions::username, "NAME", "User name for the servers' login");
    add("--nats-password-file", &NatsOptions::password_file, "FILE",
        "File whose first line is the password (never on the command line)");
    add("--nats-token-file", &NatsOptions::token_file, "FILE", "File whose first line is a token");
    add("--nats-gateway-id", &NatsOptions::gateway_id, "ID",
        "This gateway's subject token and message-id part (default: the host name)");
    add("--nats-prefix", &NatsOptions::prefix, "TOKENS", "First subject token(s)");
    add("--nats-stream", &NatsOptions::stream, "NAME", "The JetStream stream");
    add("--nats-replicas", &NatsOptions::replicas, "N",
        "Replicas of the stream when the gateway creates it");
    add("--nats-window", &NatsOptions::window, "N", "Messages published and not acknowledged yet");
    add("--nats-queue-events", &NatsOptions::queue_events, "N",
        "Messages held in memory while no server takes them; past it the oldest are dropped");
    add("--nats-queue-bytes", &NatsOptions::queue_bytes, "N", "Bytes held in memory, likewise");
    add("--nats-spool", &NatsOptions::spool_dir, "DIR",
        "Keep unacknowledged messages in this directory, across restarts");
    add("--nats-spool-bytes", &NatsOptions::spool_bytes, "N",
        "Bound of the spool's files; past it the oldest are dropped");
    CLI::Option* batch =
        app.add_flag("--nats-batch", o.batch,
                     "One message per reader and inventory round (a JSON array on <reader>.batch)")
            ->group("NATS");
    line.copies_.emplace_back(batch, [&o](NatsOptions& into) { into.batch = o.batch; });
    return line;
}

}  // namespace velmora::gateway::nats
