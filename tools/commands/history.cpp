// velmora history: what the gateway's read history holds, from the same database that
// `velmora serve` writes (its SQLite file, or the site's PostgreSQL).
//   velmora history                                  the newest visits
//   velmora history --epc E2801160600002040C6A45D3   where that tag was
//   velmora history --identity urn:epc:id:sgtin:0614141.   every SGTIN of that company
//   velmora history --reader door --since 2027-01-02T10:00:00Z --until 2027-01-02T11:00:00Z
//   velmora history --reads --csv > reads.csv
//   velmora history --business --door door3 --direction in --since 2027-01-02T10:00:00Z
//   velmora history --history postgresql://velmora@db.example/site --json
#include "support/tool.h"

#ifdef VELMORA_HAVE_GATEWAY
#include <iomanip>
#include <iostream>
#include <sstream>

#include "gateway/history/open_store.h"
#include "gateway/history/query.h"
#include "gateway/history/render.h"
#include "gateway/history/target.h"
#include "gateway/history/time_text.h"
#include "gateway/serve_options.h"
#include "support/json_output.h"
#endif

namespace velmora::tool {

#ifdef VELMORA_HAVE_GATEWAY
namespace {

namespace history = gateway::history;

// What the command line gave, as typed. An empty string or antenna 0 means the option was not
// given, and FilterOf then leaves that condition out. Times and types stay text here; they are
// checked when FilterOf hands them to ParseFilter.
struct HistoryArguments {
    std::string database;
    std::string config;
    std::string password_file;
    std::string epc, epc_prefix, pure_uri_prefix, reader, gateway, since, until;
    int antenna = 0;
    bool present = false, gone = false;
    bool reads = false, events = false, business = false;
    std::string type, zone, door, direction;
    bool csv = false;
    std::size_t limit = 100;
};

// Settles which database to read, in the order command line, configuration file, default file. The
// password file is settled separately, so --history together with --config takes the address from
// the first and can still take the password file from the second.
history::Target TargetOf(const HistoryArguments& arguments) {
    std::string database = arguments.database;
    std::string password_file = arguments.password_file;
    if (!arguments.config.empty()) {
        gateway::ServeOptions options;
        try {
            // The file is read even when --history names the database, so an unreadable
            // configuration stops the command in either case.
            gateway::ReadConfigFile(arguments.config, options);
        } catch (const gateway::ConfigError& error) {
            throw Failure(error.what());
        }
        if (database.empty()) database = options.history.database;
        if (password_file.empty()) password_file = options.history.password_file;
    }
    // Reached with an empty name when neither the command line nor the configuration gave one, so
    // a configuration without a database is no error.
    if (database.empty()) database = history::DefaultHistoryFile();
    try {
        return history::ParseTarget(database, password_file);
    } catch (const history::TargetError& error) {
        // An address that does not parse is reported as wrong usage, while a bad configuration
        // file above is a failure of the run.
        throw UsageError(error.what());
    }
}

// The command's options as the API's query parameters, checked by the same code.
history::Filter FilterOf(const HistoryArguments& a, history::Table table) {
    history::Params params;
    // Leaves out empty values, so an option that was not given adds no parameter at all instead of
    // one that is empty.
    auto put = [&](const char* name, const std::string& value) {
        if (!value.empty()) params.emplace(name, value);
    };
    put("epc", a.epc);
    put("epc_prefix", a.epc_prefix);
    put("pure_uri_prefix", a.pure_uri_prefix);
    put("reader", a.reader);
    put("gateway", a.gateway);
    put("since", a.since);
    put("until", a.until);
    if (a.antenna != 0) put("antenna", std::to_string(a.antenna));
    put("type", a.type);
    put("zone", a.zone);
    put("door", a.door);
    put("direction", a.direction);
    // Both flags end up in the single parameter presence. Since emplace keeps the first value
    // under a key that a map already holds, the pair is refused here and not left to that.
    if (a.present && a.gone) throw UsageError("--present and --gone: give one of them");
    if (a.present) put("presence", "present");
    if (a.gone) put("presence", "gone");
    try {
        history::Filter filter = history::ParseFilter(params, table);
        // The limit bypasses the parameters and is capped at what one page may hold. The full
        // --limit goes to Walk separately, which sets the limit again for each page.
        filter.limit = std::min(a.limit, history::kMaxLimit);
        return filter;
    } catch (const history::FieldError& error) {
        // The error names the API's parameter, and the user has to see the option. Underscores
        // become hyphens, so epc_prefix is reported as --epc-prefix. Two names differ further:
        // presence is shown as --present, even when --gone was given, and pure_uri_prefix as
        // --identity.
        std::string option = error.field();
        std::replace(option.begin(), option.end(), '_', '-');
        if (option == "presence") option = "present";
        if (option == "pure-uri-prefix") option = "identity";
        throw UsageError("--" + option + ": " + error.what());
    }
}

// Pads on the right to line up columns: "door" at width 10 gets six spaces. A longer text is
// returned whole, never cut, so a long reader name shifts its row but loses nothing. The width
// counts bytes.
std::string Pad(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

void PrintVisit(const history::Visit& v) {
    // The mean is formatted in its own stream because fixed and setprecision stay set on a stream;
    // on std::cout they would also change numbers printed later.
    std::ostringstream mean;
    mean << std::fixed << std::setprecision(1) << v.MeanRssi();
    // One row per visit. The column after the RSSI says how the visit ended, or present while
    // gone_ms is not set, and the identity URI comes last because it can be absent.
    std::cout << history::FormatTime(v.first_seen_ms) << "  " << history::FormatTime(v.last_seen_ms)
              << "  " << Pad(v.reader, 10) << " ant " << v.antenna << "  " << Pad(v.epc, 24)
              << "  reads " << v.reads << "  rssi peak " << v.peak_rssi << " mean " << mean.str()
              << "  " << (v.gone_ms ? v.ended : std::string("present"))
              << (v.pure_uri.empty() ? "" : "  " + v.pure_uri) << "\n";
}

void PrintRead(const history::Read& r) {
    std::cout << history::FormatTime(r.time_ms) << "  " << Pad(r.reader, 10) << " ant " << r.antenna
              << "  " << Pad(r.epc, 24) << "  rssi " << r.rssi << "\n";
}

// "power_dbm 20 -> 26, inventory.q 4 -> 6"
std::string ChangesText(const std::string& changes) {
    // The false turns exceptions off: text that is not JSON gives a discarded value, which is not
    // an object, so the event is still printed with an empty list of changes.
    const nlohmann::json json = nlohmann::json::parse(changes, nullptr, false);
    if (!json.is_object()) return "";
    std::string text;
    // Names come in sorted order, as nlohmann::json keeps its objects sorted.
    // {"power_dbm":{"from":20,"to":26}} gives power_dbm 20 -> 26.
    for (const auto& [name, change] : json.items()) {
        if (!text.empty()) text += ", ";
        text += name;
        // A change without both from and to is shown by its name alone. dump writes the values as
        // JSON, so a string keeps its quotes.
        if (change.is_object() && change.contains("from") && change.contains("to")) {
            text += " " + change["from"].dump() + " -> " + change["to"].dump();
        }
    }
    return text;
}

void PrintEvent(const history::ReaderEvent& e) {
    // Settings changes have a layout of their own, with the changes in place of the state. An
    // error is added in brackets: timeout with the message no reply gives (then timeout: no
    // reply). Without an error neither bracket is written.
    if (e.type == "settings") {
        std::cout << history::FormatTime(e.time_ms) << "  " << Pad(e.reader, 10) << " settings "
                  << ChangesText(e.changes) << (e.error.empty() ? "" : " (then " + e.error)
                  << (e.message.empty() ? "" : ": " + e.message) << (e.error.empty() ? "" : ")")
                  << "\n";
        return;
    }
    std::cout << history::FormatTime(e.time_ms) << "  " << Pad(e.reader, 10) << " " << e.state
              << (e.inventory ? " (inventory on)" : "") << (e.error.empty() ? "" : " " + e.error)
              << (e.message.empty() ? "" : ": " + e.message) << "\n";
}

void PrintBusinessEvent(const history::BusinessEvent& e) {
    // The place column depends on the type: dock -> yard for a move between zones, door3 in for a
    // pass, door3 back and the side for a return. Any other type, a new one included, shows its
    // zone.
    std::string where;
    if (e.type == "zone_moved") {
        where = e.from_zone + " -> " + e.zone;
    } else if (e.type == "door_passed") {
        where = e.door + " " + e.direction;
    } else if (e.type == "door_returned") {
        where = e.door + " back " + e.side;
    } else {
        where = e.zone;
    }
    // Width 13 fits door_returned, the longest type named here. The URI is preferred, and the EPC
    // stands in when there is none, so the column always names the tag as well as the row allows.
    std::cout << history::FormatTime(e.time_ms) << "  " << Pad(e.type, 13) << "  " << Pad(where, 20)
              << "  " << Pad(e.uri.empty() ? e.epc : e.uri, 40) << "  " << Pad(e.reader, 10)
              << " ant " << e.antenna << "  rssi " << e.rssi << "\n";
}

// Pages through the rows until `limit` of them; prints each as it comes.
template <class Row, class Query, class Print>
std::size_t Walk(history::Filter filter, std::size_t limit, bool csv, const char* key, Query query,
                 Print print) {
    std::size_t shown = 0;
    bool header = true;
    while (shown < limit) {
        // Asks for no more than is still missing. With a limit of 100 and 60 rows already shown,
        // the next page holds at most 40, so the total cannot pass the limit as long as the store
        // keeps to it.
        filter.limit = std::min(limit - shown, history::kMaxLimit);
        const history::Page<Row> page = query(filter);
        if (csv) {
            // Called for an empty page too. header is true for the first page only, so the column
            // names are not repeated in the middle of the output.
            std::cout << history::Csv(page, header);
        } else if (JsonOutput()) {
            for (const Row& row : page.rows) {
                nlohmann::ordered_json fields;
                // if constexpr is needed, not just quicker: each function takes its own row type,
                // and a plain if would have to compile all four calls for each Row.
                if constexpr (std::is_same_v<Row, history::Visit>) {
                    fields[key] = history::VisitJson(row);
                } else if constexpr (std::is_same_v<Row, history::Read>) {
                    fields[key] = history::ReadJson(row);
                } else if constexpr (std::is_same_v<Row, history::ReaderEvent>) {
                    fields[key] = history::ReaderEventJson(row);
                } else {
                    fields[key] = history::BusinessEventJson(row);
                }
                // Writing the object out and parsing it again turns the ordered_json into a plain
                // nlohmann::json, the type given to EmitJson elsewhere. The order of the keys is
                // not kept by that type.
                EmitJson(nlohmann::json::parse(fields.dump()));
            }
        } else {
            for (const Row& row : page.rows)
                print(row);
        }
        header = false;
        shown += page.rows.size();
        // No cursor means the last page. Otherwise the next query continues after it, so the store
        // has to return a page without next at the end or this loop keeps asking.
        if (!page.next) break;
        filter.after = page.next;
    }
    return shown;
}

// Options that contradict each other are refused before the database is opened, so wrong usage is
// reported even when the database cannot be reached. After that the order is target, table,
// filter, store, because the filter is checked against the table it is for.
int RunHistory(const HistoryArguments& arguments) {
    // The flags are added as numbers: 0 means visits, 1 picks a table, and 2 or 3 is an error.
    // This is what lets the choice of table below test them one after another.
    if (int(arguments.reads) + int(arguments.events) + int(arguments.business) > 1) {
        throw UsageError("--reads, --events and --business: give one of them");
    }
    if (arguments.csv && JsonOutput()) throw UsageError("--csv and --json: give one");
    // With 0 the loop in Walk would not run once, and the command would report that nothing
    // matches without having asked.
    if (arguments.limit == 0) throw UsageError("--limit: 1 or more");
    const history::Target target = TargetOf(arguments);
    const history::Table table = arguments.reads      ? history::Table::Reads
                                 : arguments.events   ? history::Table::ReaderEvents
                                 : arguments.business ? history::Table::BusinessEvents
                                                      : history::Table::Visits;
    // An option that cannot apply is an error here, so that the user does not take an unfiltered
    // list for a filtered one. The two checks that follow do the same for their options.
    if (table == history::Table::ReaderEvents &&
        (!arguments.epc.empty() || !arguments.epc_prefix.empty() ||
         !arguments.pure_uri_prefix.empty() || arguments.antenna != 0)) {
        throw UsageError("--events: reader events have no EPC, identity or antenna");
    }
    if (table != history::Table::Visits && (arguments.present || arguments.gone)) {
        throw UsageError("--present and --gone are for visits");
    }
    if (table != history::Table::BusinessEvents &&
        !(arguments.type + arguments.zone + arguments.door + arguments.direction).empty()) {
        throw UsageError("--type, --zone, --door and --direction are for --business");
    }
    const history::Filter filter = FilterOf(arguments, table);
    std::unique_ptr<history::Store> store;
    // The try spans the whole walk as well as the opening, since a later page can fail after
    // earlier ones were printed. Those rows stay on the output, and the command then ends with a
    // failure.
    try {
        history::OpenOptions options;
        // This command only queries, so it does not ask for a migration of a database that the
        // gateway writes. read_only is set for SQLite alone.
        options.migrate = false;
        options.read_only = target.engine == history::Target::Engine::Sqlite;
        store = history::OpenStore(target, options);
        std::size_t shown = 0;
        if (table == history::Table::Visits) {
            shown = Walk<history::Visit>(
                filter, arguments.limit, arguments.csv, "visit",
                [&](const history::Filter& f) { return store->Visits(f); }, PrintVisit);
        } else if (table == history::Table::Reads) {
            shown = Walk<history::Read>(
                filter, arguments.limit, arguments.csv, "read",
                [&](const history::Filter& f) { return store->Reads(f); }, PrintRead);
        } else if (table == history::Table::BusinessEvents) {
            shown = Walk<history::BusinessEvent>(
                filter, arguments.limit, arguments.csv, "business_event",
                [&](const history::Filter& f) { return store->BusinessEvents(f); },
                PrintBusinessEvent);
        } else {
            shown = Walk<history::ReaderEvent>(
                filter, arguments.limit, arguments.csv, "reader_event",
                [&](const history::Filter& f) { return store->ReaderEvents(f); }, PrintEvent);
        }
        // Finding nothing is not a failure, and the exit code stays kExitOk. The note goes to
        // standard error, and is left out for CSV and JSON, where a program may be reading along.
        if (shown == 0 && !arguments.csv && !JsonOutput()) {
            std::cerr << "velmora history: nothing in " << target.Text() << " matches\n";
        }
    } catch (const history::StoreError& error) {
        throw Failure(error.what());
    }
    return kExitOk;
}

}  // namespace
#endif

void Register_history(CLI::App& app, Tool& tool) {
    (void)tool;
#ifdef VELMORA_HAVE_GATEWAY
    // Shared with the callback for the same reason as in any command whose options are bound to
    // fields: parsing and running happen after this function has returned, and the lambda's copy
    // keeps the fields alive.
    auto a = std::make_shared<HistoryArguments>();
    CLI::App* command = tool.Add(app, "history", "What the gateway's read history holds",
                                 [a] { return RunHistory(*a); });
    command
        ->add_option("--history", a->database,
                     "The history: a SQLite FILE or postgresql://user@host/db (default: "
                     "velmora serve's default file)")
        ->type_name("FILE|URL");
    command->add_option("--config", a->config, "Take the database from this gateway configuration")
        ->type_name("FILE");
    command
        ->add_option("--history-password-file", a->password_file,
                     "PostgreSQL: the password is this file's first line")
        ->type_name("FILE");
    command->add_option("--epc", a->epc, "This tag only (hex)")->type_name("HEX");
    command->add_option("--epc-prefix", a->epc_prefix, "Tags whose EPC starts so")
        ->type_name("HEX");
    // Two names for one field. Errors from the filter are reported under --identity, so a change
    // of the first name has to be made in FilterOf too.
    command
        ->add_option("--identity,--pure-uri-prefix", a->pure_uri_prefix,
                     "Tags whose pure identity URI starts so (urn:epc:id:sgtin:0614141.): "
                     "visits, reads and business events")
        ->type_name("PREFIX");
    command->add_option("--reader", a->reader, "This reader only")->type_name("NAME");
    command->add_option("--gateway", a->gateway, "This gateway's rows only")->type_name("ID");
    // No check is attached: 0 counts as not given, and any other number is passed on to
    // ParseFilter.
    command->add_option("--antenna", a->antenna, "This antenna only (1-32)")->type_name("N");
    command->add_option("--since", a->since, "From this time (2027-01-02T10:00:00Z)")
        ->type_name("TIME");
    command->add_option("--until", a->until, "Until this time")->type_name("TIME");
    command->add_flag("--present", a->present, "Visits of tags still present");
    command->add_flag("--gone", a->gone, "Visits that ended");
    command->add_flag("--reads", a->reads, "Every read (kept with raw = true) instead of visits");
    command->add_flag("--events", a->events,
                      "The readers' state and settings changes instead of visits");
    command->add_flag("--business", a->business,
                      "The business events (zones, doors) instead of visits");
    // The list stays one string with its commas; it is not split before it reaches ParseFilter.
    command
        ->add_option("--type", a->type,
                     "--business: these types only (zone_entered, zone_left, zone_moved, "
                     "door_passed, door_returned; comma separated)")
        ->type_name("TYPE[,TYPE]");
    command->add_option("--zone", a->zone, "--business: this zone's events (a move from it too)")
        ->type_name("NAME");
    command->add_option("--door", a->door, "--business: this door's events")->type_name("NAME");
    command->add_option("--direction", a->direction, "--business: passes this way (in, out)")
        ->type_name("in|out");
    // It may exceed what one page holds, because Walk fetches as many pages as it takes.
    command->add_option("--limit", a->limit, "At most this many rows (default 100)")
        ->type_name("N");
    command->add_flag("--csv", a->csv, "CSV with a header line");
    AddJsonFlag(*command, "One JSON object per row");
#else
    // The command is registered in a build without the gateway too, so calling it explains what is
    // missing instead of failing as an unknown command. It has no options there.
    tool.Add(app, "history", "The gateway's read history (not in this build)",
             []() -> int { throw Failure("this build of velmora has no gateway"); });
#endif
}

}  // namespace velmora::tool
