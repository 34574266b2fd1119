// GET /api/v1/business: the zones and doors board of the business events (the console's
// board), from the panel the business output adds to the gateway.
#include "gateway/http_internal.h"

namespace velmora::gateway {

void AddBusinessRoutes(httplib::Server& server, Gateway& gateway) {
    server.Get("/api/v1/business",
               [&gateway](const httplib::Request&, httplib::Response& response) {
                   try {
                       const auto panel = gateway.Panel("business");
                       if (!panel) {
                           Problem(response, 404, "not-configured", "No business events",
                                   "no zones or doors are configured: add [[zones]] or [[doors]] "
                                   "to the configuration (docs/business-events.md)");
                           return;
                       }
                       Json(response, *panel);
                   } catch (const std::exception& error) {
                       Problem(response, 500, "internal", "Internal error", error.what());
                   }
               });
}

}  // namespace velmora::gateway
