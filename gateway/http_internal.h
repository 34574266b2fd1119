// What the HTTP server's files share: answering with JSON and with problem details.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "gateway/gateway.h"
#include "gateway/history/api.h"
#include "gateway/http/message.h"
#include "gateway/http/router.h"

namespace velmora::gateway {

// An application/problem+json answer (RFC 9457). `extra` adds members (kind, field, ...).
// Text that is not UTF-8 (a path or a header from the client) is sent with its bad bytes
// replaced.
void Problem(http::Response& response, int status, const std::string& type,
             const std::string& title, const std::string& detail,
             const nlohmann::json& extra = nlohmann::json::object());
void Json(http::Response& response, const nlohmann::ordered_json& body, int status = 200);
// The HTTP status for a reader API error kind.
int StatusForKind(const std::string& kind);

// Registers the /api/v1 routes.
void AddApiRoutes(http::Router& server, Gateway& gateway);
// Registers the /api/v1/history routes and /api/v1/tags/{epc}/history (store null: the
// history is off, and they say so).
void AddHistoryRoutes(http::Router& server, history::QueryStore* store);
// GET /api/v1/business: the zones and doors board (business_routes.cpp).
void AddBusinessRoutes(http::Router& server, Gateway& gateway);

}  // namespace velmora::gateway
