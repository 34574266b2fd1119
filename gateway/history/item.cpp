#include "gateway/history/item.h"

#include <nlohmann/json.hpp>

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
    if (event.type != "state") return false;
    item.kind = Item::Kind::State;
    // A state event is rare (a reader connecting, lost, ...): its JSON is read here.
    const nlohmann::json json = nlohmann::json::parse(event.json, nullptr, false);
    if (!json.is_object()) return false;
    item.state = json.value("state", "");
    item.inventory = json.value("inventory", false);
    item.error = json.value("error", "");
    item.message = json.value("message", "");
    return true;
}

}  // namespace velmora::gateway::history
