// Checks HTTP answers against docs/openapi.json: the operation must be documented, the status
// must be one of its responses, and the body must match the response's schema (the subset of
// JSON Schema the file uses: $ref, type (with null), properties, required,
// additionalProperties, items, enum, minimum, maximum, pattern, oneOf).
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace velmora::gateway::testing {

class OpenApi {
  public:
    static const OpenApi& Load();

    // The problems with one answer; empty when it matches.
    std::vector<std::string> Check(const std::string& method, const std::string& path, int status,
                                   const std::string& content_type, const std::string& body) const;
    // Every "METHOD /template" the file documents.
    std::set<std::string> Operations() const;
    // The "METHOD /template" that a request path matches ("" when none).
    std::string OperationOf(const std::string& method, const std::string& path) const;

    const nlohmann::json& document() const { return document_; }

  private:
    explicit OpenApi(nlohmann::json document) : document_(std::move(document)) {}
    void Validate(const nlohmann::json& schema, const nlohmann::json& value,
                  const std::string& where, std::vector<std::string>& problems) const;

    nlohmann::json document_;
};

}  // namespace velmora::gateway::testing
