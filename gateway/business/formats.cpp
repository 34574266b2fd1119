/*
 * Turns a batch of spooled event records into the HTTP request of one output. The EPCIS path
 * parses each record and rebuilds it as an ObjectEvent. The webhook path joins the records' bytes
 * unparsed and signs the result.
 */
#include "gateway/business/formats.h"

#include "gateway/business/epcis.h"

namespace velmora::gateway::business {

using ojson = nlohmann::ordered_json;

HttpRequest EpcisRequest(const std::vector<spool::Record>& batch, const BusinessOptions& places,
                         const std::string& token, std::int64_t creation_ms) {
    std::vector<ojson> events;
    events.reserve(batch.size());
    for (const spool::Record& record : batch) {
        // With exceptions off, a record that is not JSON comes back discarded and is skipped, so
        // the document may hold fewer events than the batch.
        const nlohmann::json event = nlohmann::json::parse(record.bytes, nullptr, false);
        if (event.is_discarded()) continue;
        if (auto object = ObjectEventOf(event, places)) events.push_back(std::move(*object));
    }
    HttpRequest request;
    request.body = EpcisDocument(events, creation_ms);
    request.content_type = "application/ld+json";
    request.headers = {{"GS1-EPCIS-Version", "2.0.0"}, {"GS1-CBV-Version", "2.0.0"}};
    if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
    return request;
}

HttpRequest WebhookRequest(const std::vector<spool::Record>& batch, const std::string& secret,
                           const std::string& header) {
    HttpRequest request;
    std::string& body = request.body;
    std::size_t size = 16;
    for (const spool::Record& record : batch)
        size += record.bytes.size() + 1;
    body.reserve(size);
    body += "{\"events\":[";
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i > 0) body += ',';
        body += batch[i].bytes;
    }
    body += "]}";
    // Signed last: the HMAC covers the whole body, so a later change to it would break the
    // signature.
    request.headers = {{header, "sha256=" + HmacSha256Hex(secret, body)}};
    return request;
}

}  // namespace velmora::gateway::business
