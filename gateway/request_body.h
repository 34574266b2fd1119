// A JSON request body, read field by field: each accessor checks its field and throws
// BadRequest naming it, and Finish() refuses any field nobody asked for, so that a typo is
// an error rather than a silently ignored setting.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "gateway/reader_port.h"

namespace velmora::gateway {

class BadRequest : public std::runtime_error {
  public:
    BadRequest(std::string field, const std::string& message)
        : std::runtime_error(message), field_(std::move(field)) {}
    const std::string& field() const { return field_; }

  private:
    std::string field_;
};

class RequestBody {
  public:
    // Parses `text`; throws BadRequest (field "body") unless it is one JSON object nested at
    // most kMaxDepth deep, and (naming the key) when an object has a key twice.
    static RequestBody Parse(const std::string& text);
    static constexpr std::size_t kMaxDepth = 64;
    RequestBody(nlohmann::json value, std::string prefix);

    bool Has(const std::string& name) const;
    std::optional<long long> Int(const std::string& name, long long min, long long max);
    std::optional<bool> Bool(const std::string& name);
    std::optional<std::string> String(const std::string& name, std::size_t max_length);
    // One of `choices`; the index of the one given.
    std::optional<int> Choice(const std::string& name, std::initializer_list<const char*> choices);
    // Hex text of at most `max_bytes` bytes (and at least `min_bytes`); `even_words`: a whole
    // number of 16-bit words.
    std::optional<Bytes> HexBytes(const std::string& name, std::size_t min_bytes,
                                  std::size_t max_bytes, bool even_words);
    // An access or kill password: 8 hex digits; 0 when absent.
    std::uint32_t Password(const std::string& name);
    std::optional<RequestBody> Object(const std::string& name);
    // Antenna numbers 1-8 as a list: their bit mask.
    std::optional<int> Antennas(const std::string& name);
    // Refuses the first field that no accessor took.
    void Finish() const;

    std::string Name(const std::string& name) const { return prefix_ + name; }

  private:
    const nlohmann::json* Field(const std::string& name);

    nlohmann::json value_;
    std::string prefix_;
    std::set<std::string> taken_;
};

// The tag selector of a tag operation: {"epc": HEX} | {"any": true} |
// {"mask": {"bank": ..., "bit_address": N, "bit_length": N, "bits": HEX}}.
Selector ReadSelector(RequestBody& body, const std::string& name);

}  // namespace velmora::gateway
