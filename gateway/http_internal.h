// What the HTTP server's files share: answering with JSON and with problem details.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "gateway/gateway.h"

namespace velmora::gateway {

// An application/problem+json answer (RFC 9457). `extra` adds members (kind, field, ...).
void Problem(httplib::Response& response, int status, const std::string& type,
             const std::string& title, const std::string& detail,
             const nlohmann::json& extra = nlohmann::json::object());
void Json(httplib::Response& response, const nlohmann::ordered_json& body, int status = 200);
// The HTTP status for a reader API error kind.
int StatusForKind(const std::string& kind);

// Registers the /api/v1 routes.
void AddApiRoutes(httplib::Server& server, Gateway& gateway);
// GET /api/v1/business: the zones and doors board (business_routes.cpp).
void AddBusinessRoutes(httplib::Server& server, Gateway& gateway);

}  // namespace velmora::gateway
