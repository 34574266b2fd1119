/*
 * Reads a request's JSON body field by field and throws BadRequest at the first thing wrong. Parse
 * checks nesting, syntax and repeated keys; the typed getters then go through Field, which notes
 * each name asked for in taken_, and Finish refuses the keys nobody asked for, so it has to come
 * after the getters. A missing or null field gives an empty optional, or 0 from Password, and the
 * caller picks the default. A nested body from Object has its own taken_ and needs its own Finish,
 * as ReadSelector shows.
 */
#include "gateway/request_body.h"

#include "gateway/hex.h"

namespace velmora::gateway {

namespace {

// The deepest nesting of arrays and objects in `text`, counted before anything is built
// (copying or printing a value recurses once per level); stops counting past `limit`.
std::size_t NestingDepth(const std::string& text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Brackets inside a string do not nest: {"a": "[["} has depth 1.
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so \" does not end the string; after a backslash at
                // the very end the loop simply stops.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Reached only with something open, as the unsigned depth would wrap below 0; a
            // bracket too many is left for the parser to refuse.
            --depth;
        }
    }
    return deepest;
}

}  // namespace

RequestBody RequestBody::Parse(const std::string& text) {
    if (NestingDepth(text, kMaxDepth) > kMaxDepth) {
        throw BadRequest("body", "the body nests arrays and objects deeper than " +
                                     std::to_string(kMaxDepth) + " levels");
    }
    // Each open object's keys so far: a key given twice is refused, not "the last one wins".
    std::vector<std::set<std::string>> keys;
    std::string duplicate;
    const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start || event == Event::array_start) {
            // Arrays get a set too, though it stays empty, so that starts and ends pair up and the
            // top set belongs to the innermost open container.
            keys.emplace_back();
        } else if ((event == Event::object_end || event == Event::array_end) && !keys.empty()) {
            keys.pop_back();
        } else if (event == Event::key && !keys.empty() && duplicate.empty() &&
                   !keys.back().insert(parsed.get<std::string>()).second) {
            // Only noted here and thrown after parsing, so a body that is also invalid JSON is
            // reported as that. The first repeat is the one kept.
            duplicate = parsed.get<std::string>();
        }
        // True keeps the value: the callback watches the parse and filters nothing.
        return true;
    };
    nlohmann::json value = nlohmann::json::parse(text, watch, false);
    if (value.is_discarded()) throw BadRequest("body", "the body is not valid JSON");
    if (!duplicate.empty()) {
        throw BadRequest(duplicate, "the field " + duplicate + " is given twice");
    }
    if (!value.is_object()) throw BadRequest("body", "the body must be a JSON object");
    return RequestBody(std::move(value), "");
}

RequestBody::RequestBody(nlohmann::json value, std::string prefix)
    : value_(std::move(value)), prefix_(std::move(prefix)) {}

// Does not note the name in taken_: a field that is only tested here is still unknown to Finish.
bool RequestBody::Has(const std::string& name) const {
    return value_.contains(name) && !value_.at(name).is_null();
}

// The name is noted even when the field is missing or null, so an optional field sent as null
// passes Finish. The pointer leads into value_ and is good only while this body lives.
const nlohmann::json* RequestBody::Field(const std::string& name) {
    taken_.insert(name);
    const auto found = value_.find(name);
    if (found == value_.end() || found->is_null()) return nullptr;
    return &*found;
}

std::optional<long long> RequestBody::Int(const std::string& name, long long min, long long max) {
    const nlohmann::json* field = Field(name);
    if (field == nullptr) return std::nullopt;
    // A number written with a fraction is refused even when it is whole, such as 4.0.
    if (!field->is_number_integer()) {
        throw BadRequest(Name(name), Name(name) + " must be an integer");
    }
    // An unsigned value above INT64_MAX would turn negative in the cast, so it is capped first:
    // 18446744073709551615 becomes 9223372036854775807, and the range check sees a large number.
    const long long value = field->is_number_unsigned()
                                ? static_cast<long long>(std::min<std::uint64_t>(
                                      field->get<std::uint64_t>(), INT64_MAX))
                                : field->get<long long>();
    if (value < min || value > max) {
        throw BadRequest(Name(name), Name(name) + " must be from " + std::to_string(min) + " to " +
                                         std::to_string(max));
    }
    return value;
}

std::optional<bool> RequestBody::Bool(const std::string& name) {
    const nlohmann::json* field = Field(name);
    if (field == nullptr) return std::nullopt;
    if (!field->is_boolean()) throw BadRequest(Name(name), Name(name) + " must be true or false");
    return field->get<bool>();
}

std::optional<std::string> RequestBody::String(const std::string& name, std::size_t max_length) {
    const nlohmann::json* field = Field(name);
    if (field == nullptr) return std::nullopt;
    if (!field->is_string()) throw BadRequest(Name(name), Name(name) + " must be a string");
    std::string value = field->get<std::string>();
    // size() counts bytes of UTF-8, so "é" uses two of max_length.
    if (value.size() > max_length) {
        throw BadRequest(Name(name), Name(name) + " is longer than " + std::to_string(max_length) +
                                         " characters");
    }
    return value;
}

// Returns the position in choices, so the order of the list carries the meaning: with reserved,
// epc, tid, user, "tid" gives 2. The text for the error grows along the way and is complete once
// nothing has matched.
std::optional<int> RequestBody::Choice(const std::string& name,
                                       std::initializer_list<const char*> choices) {
    const std::optional<std::string> value = String(name, 64);
    if (!value) return std::nullopt;
    int index = 0;
    std::string list;
    for (const char* choice : choices) {
        if (*value == choice) return index;
        list += (index == 0 ? "" : ", ") + std::string(choice);
        ++index;
    }
    throw BadRequest(Name(name), Name(name) + " must be one of: " + list);
}

std::optional<Bytes> RequestBody::HexBytes(const std::string& name, std::size_t min_bytes,
                                           std::size_t max_bytes, bool even_words) {
    // Two digits a byte set the length limit, so max_bytes is enforced before the text is parsed:
    // 62 bytes allow 124 digits.
    const std::optional<std::string> text = String(name, max_bytes * 2);
    if (!text) return std::nullopt;
    std::optional<Bytes> bytes = ParseHex(*text);
    if (!bytes) {
        throw BadRequest(Name(name), Name(name) + " must be hex digits, two for each byte");
    }
    if (bytes->size() < min_bytes) {
        throw BadRequest(Name(name),
                         Name(name) + " needs at least " + std::to_string(min_bytes) + " bytes");
    }
    if (even_words && bytes->size() % 2 != 0) {
        throw BadRequest(Name(name),
                         Name(name) + " must be whole 16-bit words (a multiple of 4 hex digits)");
    }
    return bytes;
}

// A missing or null password gives 0, which the caller cannot tell from "00000000".
std::uint32_t RequestBody::Password(const std::string& name) {
    const std::optional<std::string> text = String(name, 8);
    if (!text) return 0;
    const std::optional<Bytes> bytes = ParseHex(*text);
    if (!bytes || bytes->size() != 4) {
        throw BadRequest(Name(name), Name(name) + " must be 8 hex digits");
    }
    // The first byte is the highest: "12345678" gives 0x12345678. The casts come before the shifts
    // because a byte promoted to int could overflow when shifted by 24.
    return static_cast<std::uint32_t>((*bytes)[0]) << 24 |
           static_cast<std::uint32_t>((*bytes)[1]) << 16 |
           static_cast<std::uint32_t>((*bytes)[2]) << 8 | (*bytes)[3];
}

std::optional<RequestBody> RequestBody::Object(const std::string& name) {
    const nlohmann::json* field = Field(name);
    if (field == nullptr) return std::nullopt;
    if (!field->is_object()) throw BadRequest(Name(name), Name(name) + " must be an object");
    // The nested body works on a copy of the value, and its prefix makes errors name the field
    // with the object it sits in.
    return RequestBody(*field, Name(name) + ".");
}

std::optional<int> RequestBody::Antennas(const std::string& name) {
    const nlohmann::json* field = Field(name);
    if (field == nullptr) return std::nullopt;
    if (!field->is_array()) {
        throw BadRequest(Name(name), Name(name) + " must be a list of antenna numbers 1-8");
    }
    int mask = 0;
    for (const auto& antenna : *field) {
        // The type test comes first because get throws on a value that is no number.
        if (!antenna.is_number_integer() || antenna.get<long long>() < 1 ||
            antenna.get<long long>() > 8) {
            throw BadRequest(Name(name), Name(name) + " must be a list of antenna numbers 1-8");
        }
        // Antenna n sets bit n-1: [1, 3] gives 5. A repeated number changes nothing, and an empty
        // list gives 0.
        mask |= 1 << (antenna.get<int>() - 1);
    }
    return mask;
}

void RequestBody::Finish() const {
    for (const auto& [key, value] : value_.items()) {
        if (taken_.count(key) == 0) throw BadRequest(Name(key), "unknown field " + Name(key));
    }
}

Selector ReadSelector(RequestBody& body, const std::string& name) {
    std::optional<RequestBody> tag = body.Object(name);
    if (!tag) {
        throw BadRequest(body.Name(name), body.Name(name) +
                                              " is required: {\"epc\": HEX}, {\"any\": true} or "
                                              "{\"mask\": {...}}");
    }
    Selector selector;
    // All three forms are read before they are counted, so a malformed one is reported as such,
    // and their names are noted for tag->Finish.
    const std::optional<Bytes> epc = tag->HexBytes("epc", 2, 62, true);
    const std::optional<bool> any = tag->Bool("any");
    std::optional<RequestBody> mask = tag->Object("mask");
    // "any": false counts as not given: next to an epc it is accepted, alone it is refused.
    const int given = (epc ? 1 : 0) + (any.value_or(false) ? 1 : 0) + (mask ? 1 : 0);
    if (given != 1) {
        throw BadRequest(body.Name(name),
                         body.Name(name) + " must name exactly one of epc, any (true) or mask");
    }
    if (epc) {
        selector.kind = Selector::Kind::Epc;
        selector.epc = *epc;
    } else if (mask) {
        selector.kind = Selector::Kind::Mask;
        // The position in the list becomes the bank number, so a mask without a bank gets 1, epc.
        selector.mask.bank = mask->Choice("bank", {"reserved", "epc", "tid", "user"}).value_or(1);
        selector.mask.bit_address =
            static_cast<int>(mask->Int("bit_address", 0, 0xFFFF).value_or(0x20));
        const std::optional<Bytes> bits = mask->HexBytes("bits", 1, 32, false);
        if (!bits) throw BadRequest(mask->Name("bits"), mask->Name("bits") + " is required");
        selector.mask.bytes = *bits;
        // Without bit_length every bit given counts, up to the accepted maximum of 255: 2 bytes
        // give 16, and 32 bytes give 255 rather than 256.
        const long long length =
            mask->Int("bit_length", 1, 255)
                .value_or(static_cast<long long>(std::min<std::size_t>(bits->size() * 8, 255)));
        // The length may end inside the last byte but not run past it: with 2 bytes, 12 is
        // accepted and 17 refused.
        if (static_cast<std::size_t>(length) > bits->size() * 8) {
            throw BadRequest(mask->Name("bit_length"),
                             mask->Name("bit_length") + " is longer than the bits given");
        }
        selector.mask.bit_length = static_cast<int>(length);
        // tag->Finish sees only the key mask, so unknown fields inside the mask are caught here.
        mask->Finish();
    } else {
        selector.kind = Selector::Kind::Any;
    }
    tag->Finish();
    return selector;
}

}  // namespace velmora::gateway
