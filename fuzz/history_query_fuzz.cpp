// The read history's parsers of outside input: an API request's query parameters (every
// table's filters, the cursor, the times, the EPCs, the pure identity prefix, the business
// events' types and places), a --history text and its masking, a reader's event and a business
// event's JSON as the history takes them, and the CSV and JSON rendering of what a row may
// hold. Nothing but the documented errors may come out, and what is accepted holds what the
// checks promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gateway/history/identity.h"
#include "gateway/history/item.h"
#include "gateway/history/query.h"
#include "gateway/history/render.h"
#include "gateway/history/target.h"
#include "gateway/history/time_text.h"

using namespace velmora::gateway::history;

namespace {

// "a=1&b=2" as query parameters.
Params ParamsOf(const std::string& text) {
    Params params;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('&', start), text.size());
        const std::string pair = text.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        params.emplace(pair.substr(0, equals),
                       equals == std::string::npos ? "" : pair.substr(equals + 1));
        start = end + 1;
    }
    return params;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Params params = ParamsOf(text);
    for (const Table table :
         {Table::Visits, Table::Reads, Table::ReaderEvents, Table::BusinessEvents}) {
        try {
            const Filter filter = ParseFilter(params, table);
            if (filter.limit < 1 || filter.limit > kMaxLimit) std::abort();
            if (filter.antenna && (*filter.antenna < 1 || *filter.antenna > 32)) std::abort();
            if (filter.since_ms && filter.until_ms && *filter.until_ms <= *filter.since_ms)
                std::abort();
            if (filter.epc.find_first_not_of("0123456789ABCDEF") != std::string::npos) std::abort();
            if (filter.after && CursorText(*filter.after).empty()) std::abort();
            const std::string& prefix = filter.pure_uri_prefix;
            if (!prefix.empty() &&
                (prefix.rfind("urn:epc:id:", 0) != 0 || prefix.size() > kMaxPureUri ||
                 prefix.find_first_of("~\"&/<>?# ") != std::string::npos)) {
                std::abort();
            }
            for (const std::string& type : filter.types)
                if (!IsBusinessEventType(type)) std::abort();
            if (filter.direction != "" && filter.direction != "in" && filter.direction != "out")
                std::abort();
            for (const std::string* name : {&filter.zone, &filter.door, &filter.pure_uri_prefix})
                if (name->size() > kMaxBusinessText) std::abort();
            if (!filter.pure_uri_prefix.empty() &&
                filter.pure_uri_prefix.rfind("urn:epc:id:", 0) != 0)
                std::abort();
        } catch (const FieldError& error) {
            if (error.field().empty() && params.count("") == 0) std::abort();
        }
    }
    if (const auto ms = ParseTime(text)) FormatTime(*ms);
    try {
        ParseCursor(text);
    } catch (const FieldError&) {
    }
    try {
        const Target target = ParseTarget(text);
        if (target.engine == Target::Engine::Postgres && target.url != text) std::abort();
    } catch (const TargetError&) {
    }
    const std::string masked = MaskPassword(text);
    (void)masked;
    // A row holding the input where rows hold text: its CSV line has one line end.
    Page<ReaderEvent> page;
    page.rows.push_back(ReaderEvent{"gw", 1, "door", 0, text, false, text, text, text, text});
    const std::string csv = Csv(page, false);
    if (csv.size() < 2 || csv.compare(csv.size() - 2, 2, "\r\n") != 0) std::abort();
    PageJson(page).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // A reader's event as the history takes it: the stored changes stay bounded.
    for (const char* type : {"state", "settings"}) {
        velmora::gateway::Event event;
        event.type = type;
        event.json = text;
        Item item;
        if (ItemOf(event, item) && item.changes.size() > kMaxChangesBytes) std::abort();
    }
    (void)PureIdentityOf(text);
    Page<BusinessEvent> business;
    business.rows.push_back(BusinessEvent{"gw", 1, text, "zone_moved", "door", 1, 0, "E2", text,
                                          text, text, text, "", "", "", 0});
    const std::string business_csv = Csv(business, false);
    if (business_csv.size() < 2 || business_csv.compare(business_csv.size() - 2, 2, "\r\n") != 0)
        std::abort();
    PageJson(business).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // The item of a business event whose JSON is the input: taken or refused, never thrown.
    velmora::gateway::Event event;
    event.type = "door_passed";
    event.reader = "door";
    event.json = text;
    Item item;
    if (ItemOf(event, item) && (!item.business || item.business->epc.size() > 124)) std::abort();
    return 0;
}
