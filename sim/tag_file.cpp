/*
 * Turns JSON text into a TagField, all or nothing. ParseTagJson hands each list to ParseList,
 * which runs a parser per object and puts the tag's position in front of its fault message. Faults
 * travel as thrown Error values as far as ParseTagJson, which turns them into false and a message.
 * LoadTagFile adds reading the file and naming its path.
 */
#include "sim/tag_file.h"

#include "sim/tag_json.h"

namespace velmora::sim {
namespace {

using tag_json::Error;
using tag_json::json;

Iso6bTag ParseIso6b(const json& item, std::uint8_t antennas) {
    tag_json::CheckKeys(item, {"uid", "memory_size", "data", "locked", "rssi", "antenna"});
    const Bytes uid = tag_json::Hex(item, "uid");
    // Checked before the copy, which would otherwise overrun the 8-byte array.
    if (uid.size() != 8) throw Error{"\"uid\" needs 8 bytes"};
    std::array<std::uint8_t, 8> uid_bytes{};
    std::copy(uid.begin(), uid.end(), uid_bytes.begin());
    // The memory size is settled first because the "data" and "locked" entries below are checked
    // against the sizes of the tag Make returns.
    Iso6bTag tag = Iso6bTag::Make(
        uid_bytes, tag_json::Whole(item, "memory_size", Iso6bTag::kDefaultMemoryBytes, 8, 4096));
    if (item.contains("data")) {
        if (!item["data"].is_object()) throw Error{"\"data\" is not an object"};
        for (const auto& [key, value] : item["data"].items()) {
            // `used` counts the characters stoul read, so "8x" gives 1 against a key of 2 and is
            // refused; a key it throws on is marked by 0 and ends in the same message.
            std::size_t at = 0, used = 0;
            try {
                at = std::stoul(key, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            Bytes bytes;
            if (used == 0 || used != key.size() || !value.is_string() ||
                !ParseHex(value.get<std::string>(), bytes) || at < 8 ||
                at + bytes.size() > tag.memory.size()) {
                throw Error{"\"data\" \"" + key +
                            "\": hex bytes at a byte address from 8 inside the memory"};
            }
            std::copy(bytes.begin(), bytes.end(),
                      tag.memory.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    if (item.contains("locked")) {
        if (!item["locked"].is_array()) throw Error{"\"locked\" is not a list"};
        for (const auto& at : item["locked"]) {
            // The JSON parser stores non-negative integers as unsigned, so this test also refuses
            // -1 and 8.0.
            if (!at.is_number_unsigned() || at.get<std::size_t>() >= tag.locked.size()) {
                throw Error{"\"locked\" holds " + at.dump() + ": byte addresses inside the memory"};
            }
            // Entries only add locks; those Make set stay set.
            tag.locked[at.get<std::size_t>()] = true;
        }
    }
    tag.rssi = static_cast<std::uint8_t>(tag_json::Whole(item, "rssi", tag.rssi));
    tag.antenna = static_cast<std::uint8_t>(tag_json::Whole(item, "antenna", 1, 1, antennas));
    return tag;
}

// Parses each object of the list `name` with `parse`; a fault is reported with where it is.
template <typename Parse>
void ParseList(const json& document, const char* name, const char* id_key, Parse parse) {
    if (!document.contains(name)) return;
    const json& list = document[name];
    if (!list.is_array()) throw Error{"\"" + std::string(name) + "\" is not a list"};
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            parse(list[i]);
        } catch (const Error& e) {
            // Only Error gets the position; an exception of the JSON library passes straight on to
            // ParseTagJson.
            throw Error{tag_json::Where(name, i, list[i], id_key) + ": " + e.message};
        }
    }
}

}  // namespace

bool ParseTagJson(const std::string& text, TagField& field, std::string* error,
                  std::uint8_t antennas) {
    try {
        const json document = json::parse(text);
        if (!document.is_object()) {
            throw Error{"the file must be one object with the lists \"gen2\" and \"iso6b\""};
        }
        tag_json::CheckKeys(document, {"gen2", "iso6b"});
        TagField parsed;
        ParseList(document, "gen2", "epc", [&](const json& item) {
            tag_json::CheckKeys(item, tag_json::Gen2Keys(true));
            parsed.gen2.push_back(tag_json::Gen2(item, antennas, true));
        });
        ParseList(document, "iso6b", "uid",
                  [&](const json& item) { parsed.iso6b.push_back(ParseIso6b(item, antennas)); });
        // Reached only when both lists parsed, so a fault leaves `field` alone. Success replaces
        // its tags instead of adding to them: a list missing from the text ends up empty.
        field = std::move(parsed);
        return true;
    } catch (const Error& e) {
        // Error does not derive from std::exception, so it needs its own handler; the next one
        // takes the JSON library's faults, such as bad syntax.
        if (error) *error = e.message;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return false;
}

bool LoadTagFile(const std::string& path, TagField& field, std::string* error,
                 std::uint8_t antennas) {
    std::string text;
    if (!tag_json::ReadFile(path, text, error)) return false;
    if (!ParseTagJson(text, field, error, antennas)) {
        // ReadFile puts the path in its own message, so only parse faults get it here.
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace velmora::sim
