// The request bodies of the business outputs, from batches of gateway events (their JSON as
// the event stream carries it):
//   EPCIS capture: one EPCISDocument of the batch's ObjectEvents (application/ld+json), with
//     the GS1-EPCIS-Version header and the repository's Bearer token when there is one;
//   webhook: {"events": [<event>, ...]} (application/json), its HMAC-SHA256 with the secret in
//     a header: "<header>: sha256=<hex>".
#pragma once

#include <string>
#include <vector>

#include "gateway/business/delivery.h"
#include "gateway/business/places.h"

namespace velmora::gateway::business {

HttpRequest EpcisRequest(const std::vector<spool::Record>& batch, const BusinessOptions& places,
                         const std::string& token, std::int64_t creation_ms);

HttpRequest WebhookRequest(const std::vector<spool::Record>& batch, const std::string& secret,
                           const std::string& header);

}  // namespace velmora::gateway::business
