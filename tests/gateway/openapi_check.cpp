/*
 * Judges HTTP answers by the API description, which is parsed once and then shared read-only.
 * Check() finds the documented operation through OperationOf(), chooses the response by status and
 * content type, and hands the parsed body to Validate(), which walks schema and value together.
 * Mismatches are collected as text and not thrown, so one answer can report several. A description
 * that lacks an expected part, such as "paths" or the target of a "$ref", makes the JSON library
 * throw instead.
 */
#include "openapi_check.h"

#include <fstream>
#include <regex>
#include <stdexcept>

namespace velmora::gateway::testing {

// The static is initialised on the first call, even when several threads call at once. If reading
// or parsing throws, it stays uninitialised and the next call tries again.
const OpenApi& OpenApi::Load() {
    static const OpenApi api = [] {
        std::ifstream file(VELMORA_OPENAPI);
        if (!file) throw std::runtime_error("cannot read " VELMORA_OPENAPI);
        return OpenApi(nlohmann::json::parse(file));
    }();
    return api;
}

namespace {
// Each {parameter} becomes one non-empty path segment: "/readers/{name}/trace" turns into
// "/readers/[^/]+/trace", which matches "/readers/door/trace" but not "/readers/a/b/trace".
std::regex TemplateRegex(const std::string& path) {
    return std::regex(std::regex_replace(path, std::regex("\\{[^}]+\\}"), "[^/]+"));
}
// The description has its methods in lower case, requests in upper case. The cast matters because
// std::tolower is undefined for negative char values.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

std::set<std::string> OpenApi::Operations() const {
    std::set<std::string> out;
    for (const auto& [path, item] : document_.at("paths").items()) {
        for (const auto& [method, operation] : item.items()) {
            // "parameters" sits beside the methods and applies to all of them; any other key of a
            // path item is taken as a method.
            if (method == "parameters") continue;
            std::string upper = method;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.insert(upper + " " + path);
        }
    }
    return out;
}

std::string OpenApi::OperationOf(const std::string& method, const std::string& path) const {
    // Without a '?' find() gives npos and substr() keeps the whole path.
    const std::string bare = path.substr(0, path.find('?'));
    // The first match wins. The JSON library iterates keys in sorted order and '{' sorts after the
    // letters, so "/tags/read" is tried before "/tags/{epc}".
    for (const auto& [pattern, item] : document_.at("paths").items()) {
        if (item.contains(Lower(method)) && std::regex_match(bare, TemplateRegex(pattern))) {
            // The method is returned as it was given, so it must be in upper case to equal an
            // entry of Operations().
            return method + " " + pattern;
        }
    }
    return "";
}

std::vector<std::string> OpenApi::Check(const std::string& method, const std::string& path,
                                        int status, const std::string& content_type,
                                        const std::string& body) const {
    std::vector<std::string> problems;
    const std::string operation = OperationOf(method, path);
    if (operation.empty()) return {method + " " + path + " is not documented"};
    // The template, not the requested path, is the key in the document.
    const std::string pattern = operation.substr(operation.find(' ') + 1);
    const nlohmann::json& responses =
        document_.at("paths").at(pattern).at(Lower(method)).at("responses");
    const std::string code = std::to_string(status);
    const nlohmann::json* response = nullptr;
    // An exact status goes before "default", which stands for the statuses not listed.
    if (responses.contains(code)) {
        response = &responses.at(code);
    } else if (responses.contains("default")) {
        response = &responses.at("default");
    } else {
        return {operation + ": status " + code + " is not documented"};
    }
    if (response->contains("$ref")) {
        // References are local: "#/components/responses/X" without its '#' is a JSON pointer into
        // the same document.
        const std::string ref = response->at("$ref");
        response = &document_.at(nlohmann::json::json_pointer(ref.substr(1)));
    }
    // A response such as a 204 documents no content, so here an empty body is the only right one.
    if (!response->contains("content")) {
        if (!body.empty())
            problems.push_back(operation + " " + code + ": documented without a body");
        return problems;
    }
    // Drops parameters: "application/json; charset=utf-8" is looked up as "application/json".
    const std::string type = content_type.substr(0, content_type.find(';'));
    const auto& content = response->at("content");
    if (!content.contains(type)) {
        return {operation + " " + code + ": content type " + type + " is not documented"};
    }
    const nlohmann::json& media = content.at(type);
    if (!media.contains("schema")) return problems;
    // Text bodies, the event stream among them, are not JSON, so their content type is all that is
    // checked.
    if (type == "text/event-stream" || type.rfind("text/", 0) == 0) return problems;
    const nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) return {operation + " " + code + ": the body is not JSON"};
    Validate(media.at("schema"), value, operation + " " + code + " body", problems);
    return problems;
}

// Appends to problems and never clears it. The argument where grows with the depth, as in
// "body.readers[0].name", so a message names the exact member. Keywords not handled here are
// passed over without a message.
void OpenApi::Validate(const nlohmann::json& schema, const nlohmann::json& value,
                       const std::string& where, std::vector<std::string>& problems) const {
    if (schema.contains("$ref")) {
        const std::string ref = schema.at("$ref");
        // The recursion also follows a reference to a reference. Keywords beside "$ref" are not
        // looked at, and the same holds for "oneOf" below.
        Validate(document_.at(nlohmann::json::json_pointer(ref.substr(1))), value, where, problems);
        return;
    }
    if (schema.contains("oneOf")) {
        // Each option gets a list of its own, since failing all options but one is expected.
        // Exactly one must fit: both 0 and 2 matches are a problem.
        int matches = 0;
        for (const auto& option : schema.at("oneOf")) {
            std::vector<std::string> inner;
            Validate(option, value, where, inner);
            if (inner.empty()) ++matches;
        }
        if (matches != 1)
            problems.push_back(where + ": matches " + std::to_string(matches) + " of oneOf");
        return;
    }
    if (schema.contains("type")) {
        // The type is one name or a list, as in ["string", "null"] for a member that may be null;
        // one fitting name is enough.
        std::vector<std::string> types;
        if (schema.at("type").is_array()) {
            for (const auto& type : schema.at("type"))
                types.push_back(type);
        } else {
            types.push_back(schema.at("type"));
        }
        bool ok = false;
        for (const std::string& type : types) {
            // An integer also passes as "number", but 3.0 is stored as floating point and does not
            // pass as "integer".
            ok = ok || (type == "null" && value.is_null()) ||
                 (type == "object" && value.is_object()) || (type == "array" && value.is_array()) ||
                 (type == "string" && value.is_string()) ||
                 (type == "boolean" && value.is_boolean()) ||
                 (type == "integer" && value.is_number_integer()) ||
                 (type == "number" && value.is_number());
        }
        if (!ok) {
            problems.push_back(where + ": " + value.dump().substr(0, 80) + " is not " +
                               schema.at("type").dump());
            // With the wrong type the remaining checks would only add follow-up messages.
            return;
        }
    }
    if (schema.contains("enum")) {
        bool found = false;
        for (const auto& option : schema.at("enum"))
            found = found || option == value;
        if (!found) problems.push_back(where + ": " + value.dump() + " is not in the enum");
    }
    if (value.is_number()) {
        // Both bounds are inclusive: with a minimum of 0, 0 passes and -1 does not.
        if (schema.contains("minimum") &&
            value.get<double>() < schema.at("minimum").get<double>()) {
            problems.push_back(where + ": below the minimum");
        }
        if (schema.contains("maximum") &&
            value.get<double>() > schema.at("maximum").get<double>()) {
            problems.push_back(where + ": above the maximum");
        }
    }
    // A search, not a full match, as JSON Schema has it: a pattern without ^ and $ may match
    // anywhere in the string.
    if (value.is_string() && schema.contains("pattern") &&
        !std::regex_search(value.get<std::string>(),
                           std::regex(schema.at("pattern").get<std::string>()))) {
        problems.push_back(where + ": " + value.dump() + " does not match " +
                           schema.at("pattern").dump());
    }
    if (value.is_object()) {
        if (schema.contains("required")) {
            for (const auto& name : schema.at("required")) {
                if (!value.contains(name))
                    problems.push_back(where + ": lacks " + name.get<std::string>());
            }
        }
        // An empty object when the schema has no "properties", so that every member then falls
        // under additionalProperties.
        const nlohmann::json properties = schema.value("properties", nlohmann::json::object());
        for (const auto& [name, member] : value.items()) {
            if (properties.contains(name)) {
                Validate(properties.at(name), member, where + "." + name, problems);
            } else if (schema.contains("additionalProperties")) {
                // The keyword is either a boolean or a schema for the extra members. Where it is
                // absent, extra members are accepted.
                const auto& extra = schema.at("additionalProperties");
                if (extra.is_boolean()) {
                    if (!extra.get<bool>())
                        problems.push_back(where + ": undocumented member " + name);
                } else {
                    Validate(extra, member, where + "." + name, problems);
                }
            }
        }
    }
    if (value.is_array() && schema.contains("items")) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            Validate(schema.at("items"), value[i], where + "[" + std::to_string(i) + "]", problems);
        }
    }
}

}  // namespace velmora::gateway::testing
