/*
 * Reads typed values out of parsed JSON and builds Gen2 tags from them. The value readers share
 * one pattern: an absent key gives a default, while a key with an unfit value throws Error with a
 * message naming the key. Gen2 combines them and lets their errors pass, so its caller has to
 * catch Error and can use Where to say which tag is meant. Gen2 does not check the tag's own key
 * names; that is a separate CheckKeys call with the list from Gen2Keys. ReadFile reports by return
 * value instead of throwing.
 */
#include "sim/tag_json.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "sim/gen2_chips.h"

namespace velmora::sim::tag_json {
namespace {
std::string Quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}
}  // namespace

// A key found in neither list throws, so a misspelt optional key is reported instead of silently
// taking its default. `more` extends a shared list with keys of the caller's own.
void CheckKeys(const json& object, std::span<const std::string_view> keys,
               std::span<const std::string_view> more) {
    if (!object.is_object()) throw Error{"is not an object"};
    const auto known = [](std::span<const std::string_view> list, std::string_view key) {
        return std::find(list.begin(), list.end(), key) != list.end();
    };
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        if (!known(keys, key) && !known(more, key)) throw Error{"unknown key " + Quoted(key)};
    }
}

Bytes Hex(const json& object, const char* key, const Bytes& fallback) {
    // Must come first: operator[] on a const json may not be given a missing key. A key set to
    // null counts as present and is refused below.
    if (!object.contains(key)) return fallback;
    Bytes bytes;
    if (!object[key].is_string() || !ParseHex(object[key].get<std::string>(), bytes)) {
        throw Error{Quoted(key) + " is not a hex string"};
    }
    return bytes;
}

double Number(const json& object, const char* key, double fallback) {
    if (!object.contains(key)) return fallback;
    if (!object[key].is_number() || !std::isfinite(object[key].get<double>())) {
        throw Error{Quoted(key) + " is not a number"};
    }
    return object[key].get<double>();
}

unsigned long Whole(const json& object, const char* key, unsigned long fallback, unsigned long min,
                    unsigned long max) {
    if (!object.contains(key)) return fallback;
    const json& value = object[key];
    // 3.0 is held as floating point and is therefore refused, although its value is whole.
    const bool whole = value.is_number_integer() || value.is_number_unsigned();
    // Compared as signed numbers, so that -1 falls below a `min` of 0 instead of becoming huge.
    // 18446744073709551615 converts to -1 and is refused the same way.
    if (!whole || value.get<long long>() < static_cast<long long>(min) ||
        value.get<long long>() > static_cast<long long>(max)) {
        throw Error{Quoted(key) + " is " + value.dump() + ": it takes a whole number from " +
                    std::to_string(min) + " to " + std::to_string(max)};
    }
    return value.get<unsigned long>();
}

bool Flag(const json& object, const char* key) {
    if (!object.contains(key)) return false;
    if (!object[key].is_boolean()) throw Error{Quoted(key) + " takes true or false"};
    return object[key].get<bool>();
}

std::span<const std::string_view> Gen2Keys(bool placed) {
    // The last two are the keys of a tag that stays where it is.
    static constexpr std::string_view kKeys[] = {"epc",
                                                 "tid",
                                                 "user",
                                                 "kill_password",
                                                 "access_password",
                                                 "epc_capacity_words",
                                                 "locks",
                                                 "privacy",
                                                 "eas",
                                                 "killed",
                                                 "user_block_locks",
                                                 "chip",
                                                 "qt_parameter",
                                                 "rssi",
                                                 "antenna"};
    // Cuts by position: 15 is the whole array, 13 leaves out `rssi` and `antenna`. A new key for
    // both cases goes before those two, and both counts grow with it.
    return std::span<const std::string_view>(kKeys).first(placed ? 15 : 13);
}

namespace {
std::uint32_t Password(const json& object, const char* key) {
    const Bytes bytes = Hex(object, key, Bytes(4, 0));
    if (bytes.size() != 4) throw Error{Quoted(key) + " needs 4 bytes"};
    // The text has the most significant byte first, so the bytes are reversed for a little-endian
    // read: "12345678" becomes 78 56 34 12 and yields 0x12345678.
    return LittleEndian32(Bytes{bytes[3], bytes[2], bytes[1], bytes[0]}.data());
}
}  // namespace

Gen2Tag Gen2(const json& item, std::uint8_t antennas, bool placed) {
    const Bytes epc = Hex(item, "epc");
    // A word is two bytes, so 62 bytes are 31 words, the most that the five length bits of a Gen2
    // tag's PC word can express.
    if (epc.size() % 2 || epc.size() > 62) throw Error{"\"epc\" must be 0 to 31 whole words"};
    const Gen2Chip* chip = &DefaultGen2Chip();
    if (item.contains("chip")) {
        // A value that is not a string is handled like an unknown name, so both get the message
        // listing the valid ones.
        chip = item["chip"].is_string() ? FindGen2Chip(item["chip"].get<std::string>()) : nullptr;
        if (!chip) {
            throw Error{"\"chip\" is " + item["chip"].dump() + ": it takes " + Gen2ChipNames()};
        }
    }
    // A tag without a TID gets the one its chip carries.
    const Bytes tid = item.contains("tid") ? Hex(item, "tid") : Gen2ChipTid(*chip, epc);
    Gen2Tag tag = Gen2Tag::Make(epc, tid, Hex(item, "user", Bytes(64, 0)),
                                Password(item, "kill_password"), Password(item, "access_password"),
                                Whole(item, "epc_capacity_words", 8, 1, 31));
    if (item.contains("locks")) {
        // The position here is the index into `tag.locks`, so this order must match the numbering
        // of the lock areas, or a state lands on the wrong memory.
        static const char* kAreas[] = {"kill_password", "access_password", "epc", "tid", "user"};
        const json& locks = item["locks"];
        // CheckKeys cannot tell that its object is nested, so the message gets the outer key in
        // front: "locks" is not an object.
        try {
            CheckKeys(locks, {kAreas[0], kAreas[1], kAreas[2], kAreas[3], kAreas[4]});
        } catch (const Error& e) {
            throw Error{"\"locks\" " + e.message};
        }
        for (std::size_t i = 0; i < kLockAreaCount; ++i) {
            if (!locks.contains(kAreas[i])) continue;
            const json& name = locks[kAreas[i]];
            const auto state =
                name.is_string() ? LockStateFromName(name.get<std::string>()) : std::nullopt;
            if (!state) {
                throw Error{"\"locks\" \"" + std::string(kAreas[i]) + "\" is " + name.dump() +
                            ": it takes unlocked, perma_unlocked, locked or perma_locked"};
            }
            tag.locks[i] = *state;
        }
    }
    tag.user_block_locks = static_cast<std::uint8_t>(Whole(item, "user_block_locks", 0));
    tag.privacy = Flag(item, "privacy");
    tag.eas = Flag(item, "eas");
    tag.killed = Flag(item, "killed");
    tag.monza4qt = chip->qt;
    tag.qt_parameter = static_cast<std::uint8_t>(Whole(item, "qt_parameter", 0));
    // Otherwise the tag keeps what Gen2Tag::Make gave it, and `rssi` and `antenna` are not read.
    if (placed) {
        tag.rssi = static_cast<std::uint8_t>(Whole(item, "rssi", tag.rssi));
        tag.antenna = static_cast<std::uint8_t>(Whole(item, "antenna", 1, 1, antennas));
    }
    return tag;
}

// `text` is untouched when the file cannot be opened. An empty file succeeds with an empty text,
// which is left to the parser to judge.
bool ReadFile(const std::string& path, std::string& text, std::string* error) {
    std::ifstream file(path);
    if (!file) {
        if (error) *error = path + ": cannot open it";
        return false;
    }
    std::stringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

// Gives, for example, gen2[2] (EPC E2003412). The item may be the very one that failed to parse,
// so without a string id the list and index must do. The key is compared through string_view
// because two char pointers would compare addresses.
std::string Where(const char* list, std::size_t index, const json& item, const char* id_key) {
    std::string where = std::string(list) + "[" + std::to_string(index) + "]";
    if (item.is_object() && item.contains(id_key) && item[id_key].is_string()) {
        where += " (" + std::string(id_key == std::string_view("uid") ? "UID " : "EPC ") +
                 item[id_key].get<std::string>() + ")";
    }
    return where;
}

}  // namespace velmora::sim::tag_json
