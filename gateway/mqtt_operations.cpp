/*
 * Runs a named operation by turning it into an HTTP request and handing it straight to the server
 * object's Answer. The table supplies method and path, the JSON body supplies the reader and the
 * remaining fields, and the response comes back as status and body. Requests that fail the checks
 * here are answered with a problem body and never reach the server.
 */
#include "gateway/mqtt_operations.h"

#include <nlohmann/json.hpp>
#include <regex>

#include "gateway/mqtt/command_channel.h"

namespace velmora::gateway {
namespace {

using nlohmann::json;

struct Operation {
    const char* name;
    const char* method;
    const char* path;  // below /api/v1/readers/<reader> when per_reader, else below /api/v1
    bool per_reader;
};

// With reader "dock1", write becomes POST /api/v1/readers/dock1/tags/write, and the empty path of
// reader gives GET /api/v1/readers/dock1. Names also lists these rows in the 404 answer.
constexpr Operation kOperations[] = {
    {"readers", "GET", "/readers", false},
    {"reader", "GET", "", true},
    {"settings", "PATCH", "/settings", true},
    {"inventory-start", "POST", "/inventory/start", true},
    {"inventory-stop", "POST", "/inventory/stop", true},
    {"tags", "GET", "/tags", false},
    {"read", "POST", "/tags/read", true},
    {"write", "POST", "/tags/write", true},
    {"write-epc", "POST", "/tags/write-epc", true},
    {"lock", "POST", "/tags/lock", true},
    {"kill", "POST", "/tags/kill", true},
};

mqtt::CommandReply Refuse(int status, const std::string& title, const std::string& detail) {
    return {status, mqtt::Problem(status, title, detail)};
}

std::string Names() {
    std::string names;
    for (const Operation& operation : kOperations) {
        names += (names.empty() ? "" : ", ") + std::string(operation.name);
    }
    return names;
}

}  // namespace

HttpOperations::HttpOperations(HttpServer& server, std::string token)
    : server_(server), token_(std::move(token)) {}

mqtt::CommandReply HttpOperations::Run(const std::string& name, const std::string& body) {
    const Operation* operation = nullptr;
    for (const Operation& candidate : kOperations) {
        if (name == candidate.name) operation = &candidate;
    }
    if (operation == nullptr) {
        return Refuse(404, "No such operation", "'" + name + "' is none of: " + Names());
    }
    // With exceptions off, malformed text gives a discarded value that is not an object, so it
    // gets the same 400 as an array or a number.
    json fields = json::parse(body, nullptr, false);
    if (!fields.is_object()) return Refuse(400, "Invalid request", "body: must be a JSON object");

    std::string path = "/api/v1";
    if (operation->per_reader) {
        static const std::regex kName("[A-Za-z0-9_.-]{1,64}");
        const auto reader = fields.find("reader");
        // The type is tested before get, which would throw on a value that is not a string.
        if (reader == fields.end() || !reader->is_string() ||
            !std::regex_match(reader->get<std::string>(), kName)) {
            return Refuse(400, "Invalid request",
                          "reader: the reader's name (1-64 letters, digits, '_', '.' or '-')");
        }
        path += "/readers/" + reader->get<std::string>();
        // The reader is already in the path; left in, it would be sent again as a parameter or
        // body field.
        fields.erase("reader");
    }
    path += operation->path;

    http::Request request;
    request.method = operation->method;
    request.path = path;
    request.target = path;
    request.remote_addr = "mqtt";
    request.headers.emplace("Host", "127.0.0.1");
    if (!token_.empty()) request.headers.emplace("Authorization", "Bearer " + token_);
    if (request.method == "GET") {
        for (const auto& [key, value] : fields.items()) {
            // Strings go in without their JSON quotes, other values as JSON text: "E2" becomes E2
            // and 5 becomes 5.
            request.params.emplace(key,
                                   value.is_string() ? value.get<std::string>() : value.dump());
        }
    } else {
        request.headers.emplace("Content-Type", "application/json");
        request.body = fields.dump();
    }
    const http::Response response = server_.Answer(request);
    // An empty response body becomes {} so that the reply is still JSON.
    return {response.status, response.body.empty() ? "{}" : response.body};
}

}  // namespace velmora::gateway
