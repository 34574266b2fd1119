/*
 * Turns the MQTT options as the user gave them into checked settings for the publisher. Resolve
 * goes through them in order, fills in defaults and throws OptionError at the first one that is
 * wrong, so a caller gets either complete settings or none. The broker URL is taken apart first,
 * since whether it asks for TLS decides if a CA file is allowed. The remaining functions check or
 * derive single values: ports, ids, the password and the default gateway id.
 */
#include "gateway/mqtt/options.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>

#include "gateway/mqtt/topics.h"

namespace velmora::gateway::mqtt {
namespace {

bool IdCharacter(char c) {
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

int ParsePort(const std::string& text, const std::string& url, const std::string& origin) {
    // Digits only and at most five of them, so stoi sees 99999 at most and cannot overflow. That
    // leaves 0 and 65536 to 99999 for the range check below.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw OptionError(origin + " " + url + ": the port must be a number 1-65535");
    }
    const int port = std::stoi(text);
    if (port < 1 || port > 65535) {
        throw OptionError(origin + " " + url + ": the port must be a number 1-65535");
    }
    return port;
}

std::string ReadPassword(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw OptionError("--mqtt-password-file " + path +
                          ": cannot be read; give a file whose first line is the password");
    }
    std::string password;
    std::getline(file, password);
    // getline removes only the newline, so a file with Windows line ends would leave a carriage
    // return in the password. Other white space is kept as part of it.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        throw OptionError("--mqtt-password-file " + path + ": the first line is empty");
    }
    return password;
}

}  // namespace

std::string BrokerAddress::Text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

// origin is the name the error messages give the setting, so that the user sees the one they
// wrote.
BrokerAddress ParseBrokerUrl(const std::string& url, const std::string& origin) {
    BrokerAddress address;
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        address.tls = true;
        // Set before the host is parsed, so that a port in the URL can still replace it.
        address.port = 8883;
        rest = url.substr(8);
    } else {
        throw OptionError(origin + " " + url +
                          ": give mqtt://host[:port] or mqtts://host[:port] (TLS)");
    }
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    // Unlike the other messages, this one leaves out the URL, since the URL may contain a
    // password.
    if (rest.find('@') != std::string::npos) {
        throw OptionError(origin + ": no user name or password in the URL; use " +
                          (origin == "--mqtt" ? "--mqtt-user and --mqtt-password-file"
                                              : "user and password_file"));
    }
    if (rest.find_first_of("/?#") != std::string::npos) {
        throw OptionError(origin + " " + url + ": only a host and a port, no path or query");
    }
    std::string port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) throw OptionError(origin + " " + url + ": missing ']'");
        // For [::1]:8883 the host becomes ::1 without brackets, after is ":8883" and the port text
        // "8883". A colon with nothing behind it fails in ParsePort.
        address.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') throw OptionError(origin + " " + url + ": text after ']'");
            port = after.substr(1);
            address.port = ParsePort(port, url, origin);
        }
    } else {
        const auto colon = rest.rfind(':');
        // Without a colon, rfind gives npos and substr takes the whole text as the host; the port
        // then keeps the scheme's default.
        address.host = rest.substr(0, colon);
        if (colon != std::string::npos)
            address.port = ParsePort(rest.substr(colon + 1), url, origin);
    }
    const bool printable = std::all_of(address.host.begin(), address.host.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    if (address.host.empty() || !printable || address.host.size() > 253) {
        throw OptionError(origin + " " + url + ": the host is missing or malformed");
    }
    return address;
}

bool ValidId(const std::string& id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), IdCharacter);
}

std::string DefaultGatewayId() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the name stays terminated even when it is cut.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "gateway";
    std::string id(name);
    // Replacing the other characters and cutting to 64 makes the host name pass ValidId.
    std::replace_if(
        id.begin(), id.end(), [](char c) { return !IdCharacter(c); }, '-');
    return id.substr(0, 64);
}

Settings Resolve(const PublisherOptions& options) {
    Settings settings;
    settings.broker = ParseBrokerUrl(options.url);
    if (!options.ca_file.empty()) {
        // A CA file has no effect on an unencrypted connection, so the combination is refused
        // rather than ignored.
        if (!settings.broker.tls) {
            throw OptionError("--mqtt-ca is for mqtts:// brokers; use mqtts://" +
                              settings.broker.host);
        }
        // Opens the file only to see that it can be read; what goes into the settings is the path.
        if (!std::ifstream(options.ca_file)) {
            throw OptionError("--mqtt-ca " + options.ca_file + ": cannot be read");
        }
    }
    settings.ca_file = options.ca_file;
    if (!options.password_file.empty() && options.username.empty()) {
        throw OptionError("--mqtt-password-file needs --mqtt-user");
    }
    settings.username = options.username;
    if (!options.password_file.empty()) settings.password = ReadPassword(options.password_file);

    // Settled before the client id, whose default is built from it: gateway id dock-1 gives
    // velmora-dock-1.
    settings.gateway_id = options.gateway_id.empty() ? DefaultGatewayId() : options.gateway_id;
    if (!ValidId(settings.gateway_id)) {
        throw OptionError("--mqtt-gateway-id '" + settings.gateway_id +
                          "': use 1-64 letters, digits, '.', '_' or '-'");
    }
    settings.client_id =
        options.client_id.empty() ? "velmora-" + settings.gateway_id : options.client_id;
    if (!ValidId(settings.client_id)) {
        throw OptionError("--mqtt-client-id '" + settings.client_id +
                          "': use 1-64 letters, digits, '.', '_' or '-'");
    }
    if (!ValidPrefix(options.prefix)) {
        throw OptionError("--mqtt-prefix '" + options.prefix +
                          "': topic levels without '+', '#', empty levels or a leading '/'");
    }
    settings.prefix = options.prefix;

    if (options.queue_events < 1) throw OptionError("--mqtt-queue-events must be at least 1");
    if (options.queue_bytes < 4096) throw OptionError("--mqtt-queue-bytes must be at least 4096");
    settings.queue_events = options.queue_events;
    settings.queue_bytes = options.queue_bytes;
    settings.spool_dir = options.spool_dir;
    // Checked even when no spool directory is set.
    if (options.spool_bytes < std::size_t{1024} * 1024) {
        throw OptionError("--mqtt-spool-bytes must be at least 1048576 (1 MiB)");
    }
    settings.spool_bytes = options.spool_bytes;
    settings.commands = options.commands;
    settings.selection.types = options.events;
    settings.selection.include = options.include;
    settings.selection.exclude = options.exclude;
    settings.selection.summary_ms = options.summary_ms;
    settings.selection.batch = options.batch;
    settings.selection.batch_events = options.batch_events;
    // Has to follow the assignments above, because it checks the selection as filled in.
    CheckSelection(settings.selection);
    // The lower bound also keeps out 0, which in MQTT turns the keepalive off.
    if (options.keepalive_s < 5 || options.keepalive_s > 3600) {
        throw OptionError("the MQTT keepalive must be 5-3600 s");
    }
    settings.keepalive_s = options.keepalive_s;
    // Equal pauses pass, which gives a constant pause.
    if (options.reconnect_min_ms < 10 || options.reconnect_max_ms < options.reconnect_min_ms) {
        throw OptionError("the reconnect pauses must be at least 10 ms, the longest >= the first");
    }
    settings.reconnect_min_ms = options.reconnect_min_ms;
    settings.reconnect_max_ms = options.reconnect_max_ms;
    return settings;
}

}  // namespace velmora::gateway::mqtt
