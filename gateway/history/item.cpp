#include "gateway/history/item.h"

#include <nlohmann/json.hpp>

#include "gateway/history/rows.h"

namespace velmora::gateway::history {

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
        return !item.epc.empty();
    }
    if (event.type != "state" && event.type != "settings") return false;
    item.kind = event.type == "state" ? Item::Kind::State : Item::Kind::Settings;
    // A reader's event is rare (a reader connecting, lost, its settings changed): its JSON is
    // read here.
    const nlohmann::json json = nlohmann::json::parse(event.json, nullptr, false);
    if (!json.is_object()) return false;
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
        if (changes == json.end() || !changes->is_object()) return false;
        item.changes = changes->dump();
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
