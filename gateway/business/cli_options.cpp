/*
 * Declares the command-line flags of the business events and lays what was given over the options.
 * Parsing fills the BusinessCommandLine that AddBusinessOptions bound to the app; Apply then
 * copies its non-empty fields. Apply must come after the configuration file is read, because
 * reading a webhooks section clears the list that Apply appends to.
 */
#include "gateway/business/cli_options.h"

namespace velmora::gateway::business {

void BusinessCommandLine::Apply(Options& into) const {
    if (!epcis.empty()) {
        into.epcis.delivery.url = epcis;
        // The url no longer comes from a line of the file, so the place kept for it is cleared.
        into.epcis.origin = {};
    }
    if (!epcis_spool.empty()) into.epcis.delivery.spool_dir = epcis_spool;
    if (!epcis_token_file.empty()) into.epcis.token_file = epcis_token_file;
    for (std::size_t i = 0; i < webhooks.size(); ++i) {
        WebhookOptions hook;
        hook.delivery.url = webhooks[i];
        hook.secret_file = webhook_secret_file;
        if (!webhook_spool.empty()) {
            // Numbered from 1 by position on the command line, without the webhooks of the file:
            // with --webhook-spool q, the second --webhook gets "q/2".
            hook.delivery.spool_dir = webhook_spool + "/" + std::to_string(i + 1);
        }
        into.webhooks.push_back(std::move(hook));
    }
}

// CLI11 keeps references to the fields of line, so line must live until app has parsed.
void AddBusinessOptions(CLI::App& app, BusinessCommandLine& line) {
    const char* group = "Business events";
    app.add_option("--epcis", line.epcis,
                   "Send the business events as EPCIS 2.0 documents to this repository "
                   "(POST <URL>/capture)")
        ->group(group)
        ->type_name("URL");
    app.add_option("--epcis-spool", line.epcis_spool,
                   "Keep undelivered EPCIS events in this directory, across restarts")
        ->group(group)
        ->type_name("DIR");
    app.add_option("--epcis-token-file", line.epcis_token_file,
                   "File whose first line is the repository's Bearer token")
        ->group(group)
        ->type_name("FILE");
    app.add_option("--webhook", line.webhooks,
                   "POST the business events, batched and signed, to this URL (repeatable)")
        ->group(group)
        ->type_name("URL");
    app.add_option("--webhook-secret-file", line.webhook_secret_file,
                   "File whose first line is the webhooks' HMAC-SHA256 key")
        ->group(group)
        ->type_name("FILE");
    app.add_option("--webhook-spool", line.webhook_spool,
                   "Keep undelivered webhook events below this directory, across restarts")
        ->group(group)
        ->type_name("DIR");
}

}  // namespace velmora::gateway::business
