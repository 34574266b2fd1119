/*
 * Checks a full set of serve options, then runs the gateway, its HTTP server and the configured
 * outputs until a callback returns. Serve calls CheckServeOptions first, so a bad option is
 * refused before anything is built, and HttpOptionsOf then settles the address and the token. One
 * Gateway is handed to the server and to each output, and an output is built only when its options
 * ask for it. Order matters: the state log and the outputs are in place before gateway.Start(),
 * and the server and the gateway stop before the outputs do.
 */
#include "gateway/serve_runner.h"

#include <cstdlib>
#include <optional>
#include <set>

#include "gateway/business_output.h"
#include "gateway/history_output.h"
#include "gateway/http_server.h"
#include "gateway/listen_address.h"
#include "gateway/mqtt_output.h"
#include "gateway/nats_output.h"
#include "gateway/reader_state_log.h"

namespace velmora::gateway {
namespace {

// Keeps the readers' order and pairs each name with its antenna mask; both calls of
// business::CheckOptions get their list from here.
std::vector<business::ReaderAntennas> BusinessReaders(const std::vector<ReaderConfig>& readers) {
    std::vector<business::ReaderAntennas> out;
    out.reserve(readers.size());
    for (const ReaderConfig& reader : readers)
        out.push_back({reader.name, reader.inventory.antenna_mask});
    return out;
}

// The HTTP server's options: `listen` over the host and port, the token from its file or the
// environment.
HttpOptions HttpOptionsOf(const ServeOptions& options) {
    HttpOptions http = options.http;
    if (options.listen) {
        const ListenAddress given = ParseListen(*options.listen);
        http.host = given.host;
        http.port = given.port;
    }
    // A token file takes precedence, and the environment is then not consulted. A variable that is
    // unset or empty leaves the token already in `options.http` as it was.
    if (!options.token_file.empty()) {
        http.token = ReadTokenFile(options.token_file);
    } else if (const char* token = std::getenv(kTokenVariable);
               token != nullptr && *token != '\0') {
        http.token = CheckToken(token, kTokenVariable);
    }
    return http;
}

}  // namespace

// What the parsing and resolving here return is thrown away; only the exceptions count. The option
// errors of the history and of the outputs are rethrown as std::invalid_argument, so a caller
// handles one type for them.
void CheckServeOptions(const ServeOptions& options) {
    if (options.gateway.readers.empty()) {
        throw std::invalid_argument("no reader: give --reader URI, --sim N or readers in --config");
    }
    std::set<std::string> names;
    for (const ReaderConfig& reader : options.gateway.readers) {
        if (!ValidReaderName(reader.name)) {
            throw std::invalid_argument("reader name '" + reader.name +
                                        "': use 1-64 letters, digits, '_', '.' or '-'");
        }
        // insert() reports false for a name already present. Names must differ because Serve keys
        // its map of URIs by them, where a second entry would overwrite the first.
        if (!names.insert(reader.name).second) {
            throw std::invalid_argument("two readers are named '" + reader.name + "'");
        }
        if (reader.uri.empty())
            throw std::invalid_argument("reader '" + reader.name + "' has no URI");
    }
    if (options.listen) ParseListen(*options.listen);
    if (options.history.enabled) {
        try {
            history::Resolve(options.history);
        } catch (const history::OptionError& error) {
            throw std::invalid_argument(error.what());
        }
    }
    if (options.business.Any()) {
        // This copy is dropped after the check; Serve repeats the check on the copy it hands to
        // BusinessOutput.
        business::Options checked = options.business;
        try {
            business::CheckOptions(checked, BusinessReaders(options.gateway.readers));
        } catch (const business::PlaceError& error) {
            throw std::invalid_argument(error.what());
        }
    }
    if (!options.mqtt.url.empty()) {
        try {
            mqtt::Resolve(options.mqtt);
        } catch (const mqtt::OptionError& error) {
            throw std::invalid_argument(error.what());
        }
    }
    if (!options.nats.servers.empty()) {
        try {
            nats::Resolve(options.nats);
        } catch (const nats::OptionError& error) {
            throw std::invalid_argument(error.what());
        }
    }
}

void Serve(const ServeOptions& options, const ReaderOpener& opener, std::ostream& out,
           std::ostream& err, const std::function<void(Gateway&)>& wait) {
    CheckServeOptions(options);
    HttpOptions http = HttpOptionsOf(options);
    const ListenAddress address{http.host, http.port};

    GatewayOptions core = options.gateway;
    core.first_event_id = FirstEventIdNow();
    std::map<std::string, std::string> uris;
    for (const ReaderConfig& reader : core.readers)
        uris[reader.name] = reader.uri;
    ReaderStateLog state_log(err, std::move(uris));  // outlives the gateway that feeds it
    Gateway gateway(core, opener);
    // The history's queries open the database at their first use: the address and the token
    // are checked first, then the writer opens it (and refuses one that is not ours).
    std::optional<history::Settings> history_settings;
    // Declared before `server` so that it is destroyed after it: http.history is a plain pointer
    // to this object.
    std::unique_ptr<history::QueryStore> history_queries;
    if (options.history.enabled) {
        history::HistoryOptions history_options = options.history;
        // A history without a gateway id of its own takes the one given for MQTT.
        if (history_options.gateway_id.empty())
            history_options.gateway_id = options.mqtt.gateway_id;
        history_settings = history::Resolve(history_options);
        history_queries = std::make_unique<history::QueryStore>(history_settings->target);
        http.history = history_queries.get();
    }
    gateway.AddSink(&state_log);
    HttpServer server(gateway, http);  // refuses a non-loopback address without a token
    ListenAddress bound = address;
    // The URLs printed below use the port that Start() returns, which need not be the one asked
    // for.
    bound.port = server.Start();
    std::unique_ptr<HistoryOutput> history;
    if (history_settings) {
        const history::Settings& settings = *history_settings;
        history = std::make_unique<HistoryOutput>(settings, gateway, err);
        err << "velmora serve: history in " << settings.target.Text() << " ("
            << (settings.target.engine == history::Target::Engine::Sqlite ? "SQLite" : "PostgreSQL")
            << ", gateway id " << settings.gateway_id << (settings.raw ? ", every read" : "")
            << ")\n";
    }
    std::unique_ptr<MqttOutput> mqtt;
    if (!options.mqtt.url.empty()) {
        mqtt = std::make_unique<MqttOutput>(options.mqtt, gateway, server, http.token, err);
    }
    std::unique_ptr<NatsOutput> nats;
    if (!options.nats.servers.empty())
        nats = std::make_unique<NatsOutput>(options.nats, gateway, err);
    std::unique_ptr<BusinessOutput> business;
    if (options.business.Any()) {
        business::Options checked = options.business;
        business::CheckOptions(checked, BusinessReaders(options.gateway.readers));
        business = std::make_unique<BusinessOutput>(checked, gateway, err);
    }
    // Comes after the outputs are built, so they are there when the gateway starts.
    gateway.Start();
    // std::endl flushes, so a program reading `out` gets the URL at once.
    out << ConsoleUrl(bound) << std::endl;
    err << "velmora serve: " << core.readers.size() << " reader"
        << (core.readers.size() == 1 ? "" : "s") << ", console at " << ConsoleUrl(bound)
        << (http.token.empty() ? "" : " (token required)") << "; Ctrl-C stops\n";
    wait(gateway);
    // Sources stop before consumers: first no more requests, then no more gateway activity, and
    // only then the outputs.
    server.Stop();
    gateway.Stop();
    if (business) business->Stop();
    if (mqtt) mqtt->Stop();
    if (history) history->Stop();
    if (nats) nats->Stop();
}

}  // namespace velmora::gateway
