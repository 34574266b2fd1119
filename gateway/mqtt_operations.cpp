/*
 * Carries out a named command by sending it as an HTTP request to the gateway's API. Run looks the
 * name up in kOperations, builds the path from the table entry and the body's "reader" field, and
 * passes the remaining fields on as a query or a JSON body. Whatever status the API answers with
 * is returned as it is; problems found before that, or no answer at all, become replies made by
 * Refuse.
 */
#include "gateway/mqtt_operations.h"

#include <httplib.h>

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

// A new row is enough to add an operation that uses GET, PATCH or POST; Run sends every other
// method as POST. The empty path of "reader" addresses the reader itself.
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

HttpOperations::HttpOperations(std::string host, int port, std::string token)
    : host_(std::move(host)), port_(port), token_(std::move(token)) {
    // Any-addresses are for listening, not for connecting to, so they are replaced by the loopback
    // address of the same family.
    if (host_ == "0.0.0.0" || host_.empty()) host_ = "127.0.0.1";
    if (host_ == "::") host_ = "::1";
}

mqtt::CommandReply HttpOperations::Run(const std::string& name, const std::string& body) {
    const Operation* operation = nullptr;
    for (const Operation& candidate : kOperations) {
        if (name == candidate.name) operation = &candidate;
    }
    if (operation == nullptr) {
        return Refuse(404, "No such operation", "'" + name + "' is none of: " + Names());
    }
    // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
    // gets the same 400 reply.
    json fields = json::parse(body, nullptr, false);
    if (!fields.is_object()) return Refuse(400, "Invalid request", "body: must be a JSON object");

    std::string path = "/api/v1";
    if (operation->per_reader) {
        static const std::regex kName("[A-Za-z0-9_.-]{1,64}");
        const auto reader = fields.find("reader");
        if (reader == fields.end() || !reader->is_string() ||
            !std::regex_match(reader->get<std::string>(), kName)) {
            return Refuse(400, "Invalid request",
                          "reader: the reader's name (1-64 letters, digits, '_', '.' or '-')");
        }
        path += "/readers/" + reader->get<std::string>();
        // The name now stands in the path, so it is taken out of what is sent on. This must follow
        // the append above, as erasing invalidates the iterator. "tags" skips this block and keeps
        // "reader" as a query parameter.
        fields.erase("reader");
    }
    path += operation->path;

    httplib::Client client(host_, port_);
    client.set_connection_timeout(2);
    client.set_read_timeout(60);  // a tag operation may retry for a while
    httplib::Headers headers;
    if (!token_.empty()) headers.emplace("Authorization", "Bearer " + token_);
    const std::string method = operation->method;
    httplib::Params query;
    if (method == "GET") {
        for (const auto& [key, value] : fields.items()) {
            // Strings go in without JSON quotes, other values as their JSON text: {"epc": "E200",
            // "present": true} gives epc=E200 and present=true.
            query.emplace(key, value.is_string() ? value.get<std::string>() : value.dump());
        }
    }
    httplib::Result result = method == "GET" ? client.Get(path, query, headers)
                             : method == "PATCH"
                                 ? client.Patch(path, headers, fields.dump(), "application/json")
                                 : client.Post(path, headers, fields.dump(), "application/json");
    // The result is empty only when no response arrived; an HTTP error status still counts as a
    // response.
    if (!result) {
        return Refuse(
            503, "Gateway unavailable",
            "the gateway's HTTP API did not answer: " + httplib::to_string(result.error()));
    }
    return {result->status, result->body.empty() ? "{}" : result->body};
}

}  // namespace velmora::gateway
