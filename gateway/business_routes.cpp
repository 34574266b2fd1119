// GET /api/v1/business: the zones and doors board of the business events (the console's
// board), from the panel the business output adds to the gateway; empty lists without one.
#include "gateway/http_internal.h"

namespace velmora::gateway {

void AddBusinessRoutes(http::Router& router, Gateway& gateway) {
    router.Get("/api/v1/business", [&gateway](const http::Request&, http::Response& response) {
        try {
            // Without zones or doors (docs/business-events.md) the board is empty.
            const auto panel = gateway.Panel("business");
            Json(response,
                 panel ? *panel
                       : nlohmann::ordered_json{{"zones", nlohmann::ordered_json::array()},
                                                {"doors", nlohmann::ordered_json::array()}});
        } catch (const std::exception& error) {
            Problem(response, 500, "internal", "Internal error", error.what());
        }
    });
}

}  // namespace velmora::gateway
