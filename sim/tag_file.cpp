#include "sim/tag_file.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace velmora::sim {
namespace {

using nlohmann::json;

struct TagFileError {
    std::string message;
};

Bytes HexField(const json& object, const char* key, const Bytes& fallback = {}) {
    if (!object.contains(key)) return fallback;
    Bytes bytes;
    if (!object[key].is_string() || !ParseHex(object[key].get<std::string>(), bytes)) {
        throw TagFileError{std::string("\"") + key + "\" is not a hex string"};
    }
    return bytes;
}

std::uint32_t PasswordField(const json& object, const char* key) {
    const Bytes bytes = HexField(object, key, Bytes(4, 0));
    if (bytes.size() != 4) throw TagFileError{std::string("\"") + key + "\" needs 4 bytes"};
    return LittleEndian32(Bytes{bytes[3], bytes[2], bytes[1], bytes[0]}.data());
}

template <typename T>
T NumberField(const json& object, const char* key, T fallback) {
    if (!object.contains(key)) return fallback;
    if (!object[key].is_number_unsigned()) {
        throw TagFileError{std::string("\"") + key + "\" is not a number"};
    }
    return object[key].get<T>();
}

bool BoolField(const json& object, const char* key) {
    return object.contains(key) && object[key].get<bool>();
}

Gen2Tag ParseGen2(const json& item) {
    const Bytes epc = HexField(item, "epc");
    if (epc.size() % 2 || epc.size() > 62) throw TagFileError{"EPC must be 0 to 31 whole words"};
    Gen2Tag tag =
        Gen2Tag::Make(epc, HexField(item, "tid"), HexField(item, "user", Bytes(64, 0)),
                      PasswordField(item, "kill_password"), PasswordField(item, "access_password"),
                      NumberField<std::size_t>(item, "epc_capacity_words", 8));
    if (item.contains("locks")) {
        static const char* kAreas[] = {"kill_password", "access_password", "epc", "tid", "user"};
        for (std::size_t i = 0; i < kLockAreaCount; ++i) {
            if (!item["locks"].contains(kAreas[i])) continue;
            const auto state = LockStateFromName(item["locks"][kAreas[i]].get<std::string>());
            if (!state) throw TagFileError{"unknown lock state"};
            tag.locks[i] = *state;
        }
    }
    tag.user_block_locks = NumberField<std::uint8_t>(item, "user_block_locks", 0);
    tag.privacy = BoolField(item, "privacy");
    tag.eas = BoolField(item, "eas");
    tag.killed = BoolField(item, "killed");
    tag.rssi = NumberField<std::uint8_t>(item, "rssi", tag.rssi);
    tag.antenna = NumberField<std::uint8_t>(item, "antenna", 1);
    tag.monza4qt = item.value("chip", std::string()) == "monza4qt";
    tag.qt_parameter = NumberField<std::uint8_t>(item, "qt_parameter", 0);
    return tag;
}

Iso6bTag ParseIso6b(const json& item) {
    const Bytes uid = HexField(item, "uid");
    if (uid.size() != 8) throw TagFileError{"a 6B UID has 8 bytes"};
    std::array<std::uint8_t, 8> uid_bytes{};
    std::copy(uid.begin(), uid.end(), uid_bytes.begin());
    Iso6bTag tag = Iso6bTag::Make(
        uid_bytes, NumberField<std::size_t>(item, "memory_size", Iso6bTag::kDefaultMemoryBytes));
    if (item.contains("data")) {
        for (const auto& [key, value] : item["data"].items()) {
            const std::size_t at = std::stoul(key);
            Bytes bytes;
            if (!ParseHex(value.get<std::string>(), bytes) || at < 8 ||
                at + bytes.size() > tag.memory.size()) {
                throw TagFileError{"6B data outside the memory or over the UID"};
            }
            std::copy(bytes.begin(), bytes.end(),
                      tag.memory.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    if (item.contains("locked")) {
        for (const auto& at : item["locked"]) {
            const std::size_t address = at.get<std::size_t>();
            if (address >= tag.locked.size()) throw TagFileError{"locked byte outside the memory"};
            tag.locked[address] = true;
        }
    }
    tag.rssi = NumberField<std::uint8_t>(item, "rssi", tag.rssi);
    tag.antenna = NumberField<std::uint8_t>(item, "antenna", 1);
    return tag;
}

}  // namespace

bool ParseTagJson(const std::string& text, TagField& field, std::string* error) {
    try {
        const json document = json::parse(text);
        TagField parsed;
        if (document.contains("gen2")) {
            for (const auto& item : document["gen2"])
                parsed.gen2.push_back(ParseGen2(item));
        }
        if (document.contains("iso6b")) {
            for (const auto& item : document["iso6b"])
                parsed.iso6b.push_back(ParseIso6b(item));
        }
        field = std::move(parsed);
        return true;
    } catch (const TagFileError& e) {
        if (error) *error = e.message;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return false;
}

bool LoadTagFile(const std::string& path, TagField& field, std::string* error) {
    std::ifstream file(path);
    if (!file) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return ParseTagJson(text.str(), field, error);
}

}  // namespace velmora::sim
