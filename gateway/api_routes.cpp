// The routes under /api/v1 (docs/http-api.md and docs/openapi.json describe them).
#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <utility>

#include "gateway/hex.h"
#include "gateway/http_internal.h"
#include "gateway/json_views.h"
#include "gateway/request_body.h"

namespace velmora::gateway {
namespace {

using http::Request;
using http::Response;
using Handler = std::function<void(const Request&, Response&)>;

// Runs a handler and turns what it throws into the matching problem answer.
Handler Guarded(Handler handler) {
    // The returned function owns the handler, which the server may call long after route setup has
    // ended. An exception of a type not caught below leaves the wrapper unchanged.
    return [handler = std::move(handler)](const Request& request, Response& response) {
        try {
            handler(request, response);
        } catch (const BadRequest& bad) {
            Problem(response, 400, "invalid-field", "Invalid request", bad.what(),
                    {{"field", bad.field()}});
        } catch (const UnknownReader& unknown) {
            Problem(response, 404, "unknown-reader", "No such reader", unknown.what());
        } catch (const ReaderUnavailable& unavailable) {
            Problem(response, 503, "reader-unavailable", "The reader is not connected",
                    unavailable.what(), {{"kind", "unavailable"}});
        } catch (const ReaderFailure& failure) {
            nlohmann::json extra = {{"kind", failure.kind()}};
            // A negative value means the failure carries no such code, so the key is left out of
            // the answer instead of showing a number without meaning.
            if (failure.tag_error() >= 0) extra["tag_error"] = failure.tag_error();
            if (failure.reader_status() >= 0) extra["reader_status"] = failure.reader_status();
            // Entry 0 of matches is the whole path and entry 1 the reader name, so the name is
            // added only for routes whose pattern captures one.
            if (request.matches.size() > 1) extra["reader"] = request.matches[1].str();
            Problem(response, StatusForKind(failure.kind()), "reader-error",
                    "The reader call failed", failure.what(), extra);
        }
    };
}

// Valid only on routes built from the reader pattern, whose first group is the name.
std::string ReaderName(const Request& request) {
    return request.matches[1].str();
}

// Refuses query parameters the route does not know.
void KnownParams(const Request& request, std::initializer_list<const char*> names) {
    const std::set<std::string> known(names.begin(), names.end());
    for (const auto& [name, value] : request.params) {
        if (known.count(name) == 0) throw BadRequest(name, "unknown query parameter " + name);
    }
}

// Returns the fallback as it is when the parameter is absent, without checking it against min and
// max. Signs, spaces and an empty value are refused.
long long IntParam(const Request& request, const std::string& name, long long min, long long max,
                   long long fallback) {
    if (!request.has_param(name.c_str())) return fallback;
    const std::string text = request.get_param_value(name.c_str());
    // Eighteen digits always fit in a long long, so stoll cannot run out of range below. Without
    // the length limit a long run of digits would throw something that Guarded does not catch.
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        throw BadRequest(name, name + " must be a whole number");
    }
    const long long value = std::stoll(text);
    if (value < min || value > max) {
        throw BadRequest(
            name, name + " must be from " + std::to_string(min) + " to " + std::to_string(max));
    }
    return value;
}

RequestBody Body(const Request& request) {
    return RequestBody::Parse(request.body);
}

// A tag operation's reader (404 before the body is looked at), its body and the tag it names.
std::tuple<std::string, RequestBody, Selector> TagCall(const Request& request, Gateway& gateway) {
    std::string name = ReaderName(request);
    // Called only for its exception on an unknown name; the view it returns is dropped.
    gateway.Reader(name);
    RequestBody body = Body(request);
    // Only the tag is read here. The route reads its own fields next and must call Finish() itself
    // before it acts.
    Selector tag = ReadSelector(body, "tag");
    return {std::move(name), std::move(body), std::move(tag)};
}

// The identity filters: gtin (14 digits), company_prefix (6-12 digits), scheme (a name or a
// family: sgtin-96, sgtin) and pure_uri (a prefix of the pure identity URI).
void ReadIdentityFilter(const Request& request, TagFilter& filter) {
    auto digits = [&](const char* name, std::size_t lowest, std::size_t highest) {
        if (!request.has_param(name)) return std::string();
        std::string value = request.get_param_value(name);
        if (value.size() < lowest || value.size() > highest ||
            value.find_first_not_of("0123456789") != std::string::npos) {
            throw BadRequest(name, std::string(name) + " must be " + std::to_string(lowest) +
                                       (lowest == highest ? "" : " to " + std::to_string(highest)) +
                                       " digits");
        }
        return value;
    };
    filter.gtin = digits("gtin", 14, 14);
    filter.company_prefix = digits("company_prefix", 6, 12);
    if (request.has_param("scheme")) {
        filter.scheme = request.get_param_value("scheme");
        if (filter.scheme.empty() || filter.scheme.size() > 16 ||
            filter.scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") !=
                std::string::npos) {
            throw BadRequest("scheme", "scheme must be an EPC scheme such as sgtin-96 or sgtin");
        }
    }
    if (request.has_param("pure_uri")) {
        filter.pure_uri_prefix = request.get_param_value("pure_uri");
        if (filter.pure_uri_prefix.rfind("urn:epc:id:", 0) != 0 ||
            filter.pure_uri_prefix.size() > 300) {
            throw BadRequest("pure_uri",
                             "pure_uri must be a prefix of a pure identity URI, "
                             "urn:epc:id:...");
        }
    }
}

TagFilter ReadFilter(const Request& request, Gateway& gateway) {
    TagFilter filter;
    if (request.has_param("epc")) {
        std::string prefix = request.get_param_value("epc");
        std::transform(prefix.begin(), prefix.end(), prefix.begin(), ::toupper);
        if (prefix.size() > 124 ||
            prefix.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
            throw BadRequest("epc", "epc must be hex digits (a prefix of the EPC)");
        }
        filter.epc_prefix = prefix;
    }
    if (request.has_param("reader")) {
        filter.reader = request.get_param_value("reader");
        if (!gateway.HasReader(filter.reader)) {
            throw UnknownReader("no reader named '" + filter.reader + "'");
        }
    }
    if (request.has_param("seen_within_ms")) {
        filter.seen_since_ms =
            NowMs() - IntParam(request, "seen_within_ms", 0, 365LL * 24 * 3600 * 1000, 0);
    }
    ReadIdentityFilter(request, filter);
    if (request.has_param("present")) {
        const std::string present = request.get_param_value("present");
        if (present != "true" && present != "false") {
            throw BadRequest("present", "present must be true or false");
        }
        filter.present_only = present == "true";
    }
    return filter;
}

// Shared by the list of all tags and the list of one reader. The merged flag goes both to the
// query and to TagJson, so that the records and the way they are written out agree.
void TagList(Response& response, Gateway& gateway, const TagFilter& filter, bool merged) {
    // The id first: a client that subscribes from it misses nothing that follows the table.
    const std::uint64_t last_id = gateway.events().LastId();
    nlohmann::ordered_json body;
    body["last_event_id"] = last_id;
    body["time"] = IsoTime(NowMs());
    // Set to an array up front, so that no tags gives [] and not null.
    body["tags"] = nlohmann::ordered_json::array();
    for (const TagRecord& record : gateway.Tags(filter, merged)) {
        body["tags"].push_back(TagJson(record, merged));
    }
    body["count"] = body["tags"].size();
    Json(response, body);
}

// The order matters: Choice() gives back a position in this list, and that number goes to the
// gateway as the bank (epc is 1, user is 3). The read route also turns it back into a name.
constexpr std::initializer_list<const char*> kBanks = {"reserved", "epc", "tid", "user"};

void Done(Response& response, const std::string& reader, const std::string& what) {
    Json(response, {{"reader", reader}, {"result", what}});
}

// The reader's own settings in a PATCH body, in the ranges the reader API takes.
SettingsChange ReadSettingsChange(RequestBody& body) {
    const ReaderLimits& limits = Limits();
    SettingsChange change;
    if (auto power = body.Int("power_dbm", limits.power_min_dbm, limits.power_max_dbm))
        change.power_dbm = static_cast<int>(*power);
    if (auto region = body.Object("region")) {
        SettingsChange::Region value;
        value.region = static_cast<int>(
            region->Int("region", limits.region_min, limits.region_max).value_or(0));
        if (value.region == 0) throw BadRequest("region.region", "region.region is required");
        const int channels = RegionChannels(value.region);
        value.lowest_channel =
            static_cast<int>(region->Int("lowest_channel", 0, channels - 1).value_or(0));
        value.highest_channel = static_cast<int>(
            region->Int("highest_channel", 0, channels - 1).value_or(value.lowest_channel));
        if (value.highest_channel < value.lowest_channel) {
            throw BadRequest("region.highest_channel",
                             "region.highest_channel must not be below region.lowest_channel");
        }
        region->Finish();
        change.region = value;
    }
    if (auto scan = body.Int("scan_time_ms", limits.scan_time_min_ms, limits.scan_time_max_ms))
        change.scan_time_ms = static_cast<int>(*scan);
    return change;
}

// Lock and kill cannot be undone: the body must say so.
void NeedConfirm(RequestBody& body, const std::string& what) {
    // A missing confirm counts the same as false.
    if (!body.Bool("confirm").value_or(false)) {
        throw BadRequest("confirm", what + " cannot be undone: send \"confirm\": true");
    }
}

// The inventory part of a settings change: what it names changes, the rest stays.
InventorySettings ReadInventoryChange(RequestBody& inventory, InventorySettings settings) {
    if (auto q = inventory.Int("q", 0, 15)) settings.q = static_cast<int>(*q);
    if (auto session = inventory.Int("session", 0, 3))
        settings.session = static_cast<int>(*session);
    if (auto target = inventory.Choice("target", {"A", "B"})) settings.target = *target;
    if (auto antennas = inventory.Antennas("antennas")) settings.antenna_mask = *antennas;
    if (auto scan = inventory.Int("scan_time_ms", 0, Limits().scan_time_max_ms))
        settings.scan_time_ms = static_cast<int>(*scan);
    if (auto interval = inventory.Int("interval_ms", 0, 600000))
        settings.interval_ms = static_cast<int>(*interval);
    if (auto gone = inventory.Int("gone_after_ms", 100, 3600000))
        settings.gone_after_ms = static_cast<int>(*gone);
    if (auto fast = inventory.Bool("fast")) settings.fast = *fast;
    inventory.Finish();
    return settings;
}

const std::string kReader = "/api/v1/readers/([A-Za-z0-9_.-]{1,64})";

// Registers a family's routes on the router, each guarded (what it throws becomes its
// problem answer).
struct ApiRoutes {
    http::Router& router;
    void Get(const std::string& pattern, Handler handler) const {
        router.Get(pattern, Guarded(std::move(handler)));
    }
    void Post(const std::string& pattern, Handler handler) const {
        router.Post(pattern, Guarded(std::move(handler)));
    }
    void Patch(const std::string& pattern, Handler handler) const {
        router.Patch(pattern, Guarded(std::move(handler)));
    }
    void Put(const std::string& pattern, Handler handler) const {
        router.Put(pattern, Guarded(std::move(handler)));
    }
};

// The readers, one reader, and its settings.
void AddReaderRoutes(const ApiRoutes& routes, Gateway& gateway) {
    routes.Get("/api/v1/readers", [&gateway](const Request& request, Response& response) {
        KnownParams(request, {});
        nlohmann::ordered_json body;
        body["readers"] = nlohmann::ordered_json::array();
        for (const ReaderView& view : gateway.Readers())
            body["readers"].push_back(ReaderJson(view));
        Json(response, body);
    });
    routes.Get(kReader, [&gateway](const Request& request, Response& response) {
        KnownParams(request, {});
        Json(response, ReaderJson(gateway.Reader(ReaderName(request))));
    });
    routes.Patch(kReader + "/settings", [&gateway](const Request& request, Response& response) {
        const std::string name = ReaderName(request);
        gateway.Reader(name);  // 404 before the body is looked at
        RequestBody body = Body(request);
        SettingsChange change = ReadSettingsChange(body);
        if (auto antennas = body.Antennas("antennas")) change.antenna_mask = *antennas;
        change.beep = body.Bool("beep");
        if (auto inventory = body.Object("inventory")) {
            change.inventory = ReadInventoryChange(*inventory, gateway.Reader(name).settings);
        }
        body.Finish();
        gateway.ChangeSettings(name, change);
        Json(response, ReaderJson(gateway.Reader(name)));
    });
}

// Starting and stopping a reader's inventory: either takes no body (or an empty object) and
// answers with the reader as it is then.
void AddInventoryRoutes(const ApiRoutes& routes, Gateway& gateway) {
    using Switch = void (Gateway::*)(const std::string&);
    for (const auto& [action, call] :
         {std::pair<const char*, Switch>{"start", &Gateway::StartInventory},
          std::pair<const char*, Switch>{"stop", &Gateway::StopInventory}}) {
        routes.Post(kReader + "/inventory/" + action,
                    [&gateway, call = call](const Request& request, Response& response) {
                        const std::string name = ReaderName(request);
                        if (!request.body.empty()) Body(request).Finish();
                        (gateway.*call)(name);
                        Json(response, ReaderJson(gateway.Reader(name)));
                    });
    }
}

// The tags in the field: of every reader, and of one.
void AddTagListRoutes(const ApiRoutes& routes, Gateway& gateway) {
    routes.Get("/api/v1/tags", [&gateway](const Request& request, Response& response) {
        KnownParams(request, {"epc", "reader", "seen_within_ms", "present", "gtin",
                              "company_prefix", "scheme", "pure_uri"});
        TagList(response, gateway, ReadFilter(request, gateway), true);
    });
    routes.Get(kReader + "/tags", [&gateway](const Request& request, Response& response) {
        KnownParams(request, {"epc", "seen_within_ms", "present", "gtin", "company_prefix",
                              "scheme", "pure_uri"});
        const std::string name = ReaderName(request);
        gateway.Reader(name);
        TagFilter filter = ReadFilter(request, gateway);
        filter.reader = name;
        TagList(response, gateway, filter, false);
    });
}

// Calls on one tag: its memory, its EPC, locking and killing it.
void AddTagMemoryRoutes(const ApiRoutes& routes, Gateway& gateway) {
    routes.Post(kReader + "/tags/read", [&gateway](const Request& request, Response& response) {
        auto [name, body, tag] = TagCall(request, gateway);
        const auto bank = body.Choice("bank", kBanks);
        if (!bank)
            throw BadRequest("bank",
                             "bank is required: "
                             "reserved, epc, tid or user");
        const int address = static_cast<int>(body.Int("address", 0, 0xFFFF).value_or(0));
        const int words = static_cast<int>(body.Int("words", 1, 120).value_or(0));
        if (words == 0) throw BadRequest("words", "words is required (1-120)");
        const std::uint32_t password = body.Password("password");
        body.Finish();
        const Bytes data = gateway.Read(name, tag, *bank, address, words, password);
        Json(response, {{"reader", name},
                        {"bank", std::data(kBanks)[*bank]},
                        {"address", address},
                        {"words", data.size() / 2},
                        {"data", Hex(data)}});
    });
    routes.Post(kReader + "/tags/write", [&gateway](const Request& request, Response& response) {
        auto [name, body, tag] = TagCall(request, gateway);
        const auto bank = body.Choice("bank", kBanks);
        if (!bank) throw BadRequest("bank", "bank is required: reserved, epc, tid or user");
        const int address = static_cast<int>(body.Int("address", 0, 0xFFFF).value_or(0));
        const auto data = body.HexBytes("data", 2, 240, true);
        if (!data) throw BadRequest("data", "data is required (hex, whole words)");
        const std::uint32_t password = body.Password("password");
        body.Finish();
        gateway.Write(name, tag, *bank, address, *data, password);
        Done(response, name, "written");
    });
    routes.Post(kReader + "/tags/write-epc",
                [&gateway](const Request& request, Response& response) {
                    auto [name, body, tag] = TagCall(request, gateway);
                    const auto epc = body.HexBytes("epc", 2, 62, true);
                    if (!epc) throw BadRequest("epc", "epc is required (hex, whole words)");
                    const std::uint32_t password = body.Password("password");
                    body.Finish();
                    gateway.WriteEpc(name, tag, *epc, password);
                    Done(response, name, "written");
                });
    routes.Post(kReader + "/tags/lock", [&gateway](const Request& request, Response& response) {
        auto [name, body, tag] = TagCall(request, gateway);
        const auto area =
            body.Choice("area", {"kill_password", "access_password", "epc", "tid", "user"});
        if (!area) throw BadRequest("area", "area is required");
        const auto action =
            body.Choice("action", {"unlock", "permanent_unlock", "lock", "permanent_lock"});
        if (!action) throw BadRequest("action", "action is required");
        const std::uint32_t password = body.Password("password");
        if (*action == 1 || *action == 3) {
            NeedConfirm(body, "a permanent lock or unlock");
        } else {
            body.Bool("confirm");
        }
        body.Finish();
        gateway.Lock(name, tag, *area, *action, password);
        Done(response, name, "locked");
    });
    routes.Post(kReader + "/tags/kill", [&gateway](const Request& request, Response& response) {
        auto [name, body, tag] = TagCall(request, gateway);
        if (!body.Has("password"))
            throw BadRequest("password", "password (the kill password) is required");
        const std::uint32_t password = body.Password("password");
        NeedConfirm(body, "a kill");
        body.Finish();
        gateway.Kill(name, tag, password);
        Done(response, name, "killed");
    });
}

// A reader's frame trace: reading it, and turning it on and off.
void AddTraceRoutes(const ApiRoutes& routes, Gateway& gateway) {
    routes.Get(kReader + "/trace", [&gateway](const Request& request, Response& response) {
        KnownParams(request, {"after"});
        const std::string name = ReaderName(request);
        const auto after =
            static_cast<std::uint64_t>(IntParam(request, "after", 0, INT64_MAX / 2, 0));
        nlohmann::ordered_json body;
        body["reader"] = name;
        body["enabled"] = gateway.Reader(name).trace;
        body["frames"] = nlohmann::ordered_json::array();
        for (const TraceFrame& frame : gateway.Trace(name, after)) {
            body["frames"].push_back(TraceJson(frame));
        }
        Json(response, body);
    });
    routes.Put(kReader + "/trace", [&gateway](const Request& request, Response& response) {
        const std::string name = ReaderName(request);
        gateway.Reader(name);
        RequestBody body = Body(request);
        const auto enabled = body.Bool("enabled");
        if (!enabled) throw BadRequest("enabled", "enabled is required (true or false)");
        body.Finish();
        gateway.SetTracing(name, *enabled);
        Json(response, {{"reader", name}, {"enabled", *enabled}});
    });
}

// Read rates per reader and second.
void AddRateRoutes(const ApiRoutes& routes, Gateway& gateway) {
    routes.Get("/api/v1/rates", [&gateway](const Request& request, Response& response) {
        KnownParams(request, {"seconds"});
        const int seconds = static_cast<int>(IntParam(request, "seconds", 1, 599, 120));
        const std::int64_t now = NowMs();
        nlohmann::ordered_json body;
        const std::int64_t end = now / 1000;
        body["start"] =
            IsoTime(std::min(std::max(end - seconds, gateway.StartedSecond()), end) * 1000);
        body["end"] = IsoTime(end * 1000);
        body["seconds"] = seconds;
        body["readers"] = nlohmann::ordered_json::object();
        for (const auto& [name, series] : gateway.Rates(seconds, now))
            body["readers"][name] = series;
        Json(response, body);
    });
}

}  // namespace

// One line per route family.
void AddApiRoutes(http::Router& router, Gateway& gateway) {
    const ApiRoutes routes{router};
    AddReaderRoutes(routes, gateway);
    AddInventoryRoutes(routes, gateway);
    AddTagListRoutes(routes, gateway);
    AddTagMemoryRoutes(routes, gateway);
    AddTraceRoutes(routes, gateway);
    AddRateRoutes(routes, gateway);
}

}  // namespace velmora::gateway
