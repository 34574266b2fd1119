/*
 * Turns a gateway event into the Item the history stores, or refuses it. ItemOf sorts by event
 * type: tag reads are copied straight from the event's fields, while business, state and settings
 * events have their JSON parsed. Texts and numbers of business events and the changes of settings
 * events are bounded on the way.
 */
#include "gateway/history/item.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "gateway/history/rows.h"

namespace velmora::gateway::history {
namespace {

// Longest EPC text accepted in a business event; BusinessOf drops a longer one instead of cutting
// it, since a cut EPC would name another tag.
constexpr std::size_t kMaxEpc = 124;

// A type that is not listed here never reaches BusinessOf, and ItemOf refuses it unless it is one
// of its own.
constexpr std::array<const char*, 5> kBusinessTypes = {"zone_entered", "zone_left", "zone_moved",
                                                       "door_passed", "door_returned"};

// A member that is absent or a string of at most kMaxBusinessText bytes; false for anything else.
bool TextOf(const nlohmann::json& json, const char* key, std::string& out) {
    // An absent member counts as fine and leaves out as it was, so the caller has to check the
    // required ones for emptiness itself.
    const auto found = json.find(key);
    if (found == json.end()) return true;
    if (!found->is_string()) return false;
    out = found->get<std::string>();
    return out.size() <= kMaxBusinessText;
}

bool BusinessOf(const Event& event, Item& item) {
    // With exceptions turned off, malformed text gives a discarded value, which the is_object test
    // refuses along with arrays and plain values.
    const nlohmann::json json = nlohmann::json::parse(event.json, nullptr, false);
    if (!json.is_object()) return false;
    auto row = std::make_shared<BusinessEvent>();
    row->type = event.type;
    row->reader = event.reader;
    row->time_ms = event.time_ms;
    const bool texts = TextOf(json, "event_id", row->event_id) && TextOf(json, "epc", row->epc) &&
                       TextOf(json, "uri", row->uri) &&
                       TextOf(json, "digital_link", row->digital_link) &&
                       TextOf(json, "zone", row->zone) && TextOf(json, "from", row->from_zone) &&
                       TextOf(json, "door", row->door) &&
                       TextOf(json, "direction", row->direction) && TextOf(json, "side", row->side);
    // The event id and the EPC are required, the other texts optional; one member of the wrong
    // type or too long drops the whole event.
    if (!texts || row->event_id.empty() || row->epc.empty() || row->epc.size() > kMaxEpc) {
        return false;
    }
    const auto antenna = json.find("antenna");
    const auto rssi = json.find("rssi");
    // A missing or non-integer antenna or rssi does not drop the event: the row keeps its default.
    // Integers are clamped while still 64 bits wide, before the narrowing to int: antenna 300 is
    // stored as 255, -1 as 0.
    if (antenna != json.end() && antenna->is_number_integer()) {
        row->antenna =
            static_cast<int>(std::clamp<std::int64_t>(antenna->get<std::int64_t>(), 0, 255));
    }
    if (rssi != json.end() && rssi->is_number_integer()) {
        row->rssi =
            static_cast<int>(std::clamp<std::int64_t>(rssi->get<std::int64_t>(), -100000, 100000));
    }
    item.kind = Item::Kind::Business;
    // Copied before the move below, which leaves row empty.
    item.epc = row->epc;
    item.business = std::move(row);
    return true;
}

}  // namespace

bool IsBusinessEventType(const std::string& type) {
    for (const char* known : kBusinessTypes) {
        if (type == known) return true;
    }
    return false;
}

// Returns false for an event the history does not keep. The item may be partly filled by then, so
// the caller must use it only after true.
bool ItemOf(const Event& event, Item& item) {
    item.reader = event.reader;
    item.time_ms = event.time_ms;
    if (event.type == "seen" || event.type == "appeared" || event.type == "gone") {
        item.kind = event.type == "seen"       ? Item::Kind::Seen
                    : event.type == "appeared" ? Item::Kind::Appeared
                                               : Item::Kind::Gone;
        item.epc = event.epc;
        item.rssi = event.rssi;
        item.antenna = event.antenna;
        // A read without an EPC has no tag to be stored under.
        return !item.epc.empty();
    }
    // A business event is rare beside the reads, and comes on the business engine's thread,
    // not a reader's: its JSON is read here.
    if (IsBusinessEventType(event.type)) return BusinessOf(event, item);
    if (event.type != "state" && event.type != "settings") return false;
    item.kind = event.type == "state" ? Item::Kind::State : Item::Kind::Settings;
    // A reader's event is rare (a reader connecting, lost, its settings changed): its JSON is
    // read here.
    const nlohmann::json json = nlohmann::json::parse(event.json, nullptr, false);
    if (!json.is_object()) return false;
    // Missing members and those that are not strings both read as "", so a state event is kept
    // without them.
    auto text = [&](const char* key) {
        const auto found = json.find(key);
        return found != json.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
    };
    item.state = text("state");
    const auto inventory = json.find("inventory");
    item.inventory = inventory != json.end() && inventory->is_boolean() && inventory->get<bool>();
    item.error = text("error");
    item.message = text("message");
    if (item.kind == Item::Kind::Settings) {
        const auto changes = json.find("changes");
        // A settings event is nothing without its changes, so here, unlike the texts above, a
        // missing member refuses the event.
        if (changes == json.end() || !changes->is_object()) return false;
        item.changes = changes->dump();
        // Falls back in two steps: changes to "a" and "b" that are too long become
        // {"names":["a","b"]}, and if that list is still over the limit, a fixed marker. The
        // result is valid JSON each time, which cutting the text would not give.
        if (item.changes.size() > kMaxChangesBytes) {
            // Whatever the gateway wrote, the row stays bounded: the names of what changed.
            nlohmann::json names = nlohmann::json::array();
            for (const auto& [name, value] : changes->items())
                names.push_back(name.substr(0, 64));
            item.changes = nlohmann::json{{"names", names}}.dump();
            if (item.changes.size() > kMaxChangesBytes) item.changes = R"({"omitted":true})";
        }
    }
    return true;
}

}  // namespace velmora::gateway::history
