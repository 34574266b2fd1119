// Routes: a method and a path pattern (a regular expression the whole decoded path must
// match; its groups become Request::matches) to a handler. A path that some route knows,
// asked with another method, is told which methods it takes.
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "gateway/http/message.h"

namespace velmora::gateway::http {

using Handler = std::function<void(const Request&, Response&)>;

class Router {
  public:
    void Get(const std::string& pattern, Handler handler) {
        Add("GET", pattern, std::move(handler));
    }
    void Post(const std::string& pattern, Handler handler) {
        Add("POST", pattern, std::move(handler));
    }
    void Put(const std::string& pattern, Handler handler) {
        Add("PUT", pattern, std::move(handler));
    }
    void Patch(const std::string& pattern, Handler handler) {
        Add("PATCH", pattern, std::move(handler));
    }
    void Add(const std::string& method, const std::string& pattern, Handler handler);

    enum class Outcome { Handled, NotFound, WrongMethod };
    // Runs the route of the request's method and path (HEAD runs GET's), once `admit`
    // (when given) lets it: `admit` may answer instead and return false. WrongMethod sets the
    // Allow header of the answer.
    using Admit = std::function<bool(const Request&, Response&)>;
    Outcome Dispatch(Request& request, Response& response, const Admit& admit = {}) const;

  private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };
    std::vector<Route> routes_;
};

}  // namespace velmora::gateway::http
