// What `velmora serve` is told about business events: the places (places.h), the EPCIS
// capture output and the webhooks. The configuration file's [business], [[zones]], [[doors]],
// [epcis] and [[webhooks]] fill it (config_section.cpp), the command line's --epcis... and
// --webhook... options add to it (cli_options.cpp).
#pragma once

#include <string>
#include <vector>

#include "gateway/business/delivery.h"
#include "gateway/business/places.h"

namespace velmora::gateway::business {

// Every business event type, as the event stream, MQTT and the webhooks name them.
inline const std::vector<std::string> kEventTypes = {"zone_entered", "zone_left", "zone_moved",
                                                     "door_passed", "door_returned"};
bool IsBusinessType(const std::string& type);

struct EpcisOptions {
    DeliveryOptions delivery;  // url: the repository's base URL; the POSTs go to <url>/capture
    std::string token_file;    // a Bearer token for the repository, one line ("" for none)
    std::vector<std::string> events = {"zone_entered", "zone_left", "zone_moved", "door_passed"};
    Origin origin;
};

struct WebhookOptions {
    DeliveryOptions delivery;
    std::string secret_file;  // the HMAC-SHA256 key, one line
    std::string header = "X-Velmora-Signature";
    std::vector<std::string> events = kEventTypes;
    Origin origin;
};

struct Options {
    BusinessOptions places;
    EpcisOptions epcis;  // delivery.url empty: no EPCIS output
    std::vector<WebhookOptions> webhooks;
    bool Any() const { return places.Any() || !epcis.delivery.url.empty() || !webhooks.empty(); }
};

// Checks what can be checked before anything starts: the places against the readers, the
// URLs, the event types, the secret and token files. Throws PlaceError (file, line, key where
// they came from a file) or std::invalid_argument.
void CheckOptions(Options& options, const std::vector<ReaderAntennas>& readers);

// The first line of a secret file, checked (not empty, at most 4096 bytes); throws
// std::invalid_argument naming the file (never its content).
std::string ReadSecretFile(const std::string& path, const std::string& what);

}  // namespace velmora::gateway::business
