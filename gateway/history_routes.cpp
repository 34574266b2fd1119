// The history's routes under /api/v1: the HTTP side only. What they answer is
// gateway/history/api.cpp's, independent of the HTTP library.
#include "gateway/http_internal.h"

namespace velmora::gateway {
namespace {

// Built afresh for each request from its parameters, so an answer function works on its own copy
// and needs no HTTP type.
history::Params ParamsOf(const http::Request& request) {
    return history::Params(request.params.begin(), request.params.end());
}

void Send(http::Response& response, const history::Answer& answer) {
    response.status = answer.status;
    response.set_content(answer.body, answer.content_type);
}

}  // namespace

// The store pointer is copied into each handler and passed on unchecked, so the object behind it
// must outlive the router's use of the routes.
void AddHistoryRoutes(http::Router& server, history::QueryStore* store) {
    // This outer lambda runs only during the call and may hold server by reference; the inner one
    // runs later, per request, and so copies store and answer.
    auto route = [&](const char* pattern, auto answer) {
        server.Get(pattern,
                   [store, answer](const http::Request& request, http::Response& response) {
                       const bool csv = history::WantsCsv(request.get_header_value("Accept"));
                       Send(response, answer(store, request, ParamsOf(request), csv));
                   });
    };
    route("/api/v1/history/visits",
          [](history::QueryStore* s, const http::Request&, const history::Params& params,
             bool csv) { return history::VisitsAnswer(s, params, csv); });
    route("/api/v1/history/reads",
          [](history::QueryStore* s, const http::Request&, const history::Params& params,
             bool csv) { return history::ReadsAnswer(s, params, csv); });
    route("/api/v1/history/reader-events",
          [](history::QueryStore* s, const http::Request&, const history::Params& params,
             bool csv) { return history::ReaderEventsAnswer(s, params, csv); });
    route("/api/v1/history/business",
          [](history::QueryStore* s, const http::Request&, const history::Params& params,
             bool csv) { return history::BusinessEventsAnswer(s, params, csv); });
    // The tag is one path segment of 1 to 200 characters without a slash, and matches[1] is that
    // segment: /api/v1/tags/ABC1/history gives ABC1. An empty or longer segment does not match
    // this pattern.
    route("/api/v1/tags/([^/]{1,200})/history",
          [](history::QueryStore* s, const http::Request& request, const history::Params& params,
             bool csv) {
              return history::TagHistoryAnswer(s, request.matches[1].str(), params, csv);
          });
}

}  // namespace velmora::gateway
