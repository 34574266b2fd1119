/*
 * Finds the handler for a request by trying the routes in the order they were added; the first
 * whose pattern and method both match wins. Methods of routes that match by path alone are
 * collected for the Allow header.
 */
#include "gateway/http/router.h"

#include <set>

namespace velmora::gateway::http {

void Router::Add(const std::string& method, const std::string& pattern, Handler handler) {
    routes_.push_back({method, std::regex(pattern), std::move(handler)});
}

Router::Outcome Router::Dispatch(Request& request, Response& response, const Admit& admit) const {
    const std::string& method = request.method == "HEAD" ? std::string("GET") : request.method;
    std::set<std::string> allowed;
    for (const Route& route : routes_) {
        std::smatch match;
        if (!std::regex_match(request.path, match, route.pattern)) continue;
        if (route.method != method) {
            allowed.insert(route.method);
            continue;
        }
        request.matches.clear();
        for (const auto& group : match)
            request.matches.push_back({group.str()});
        // The matches are filled in before admit runs. A refusal still counts as Handled, because
        // admit has written the answer.
        if (!admit || admit(request, response)) route.handler(request, response);
        return Outcome::Handled;
    }
    if (allowed.empty()) return Outcome::NotFound;
    if (allowed.count("GET") != 0) allowed.insert("HEAD");
    std::string allow;
    // The set is sorted and free of duplicates: GET and POST routes give "GET, HEAD, POST".
    for (const std::string& name : allowed)
        allow += (allow.empty() ? "" : ", ") + name;
    response.set_header("Allow", allow);
    return Outcome::WrongMethod;
}

}  // namespace velmora::gateway::http
