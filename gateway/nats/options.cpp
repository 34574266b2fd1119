/*
 * Turns the NATS options as given into checked Settings, throwing OptionError at the first value
 * that cannot be used. Resolve runs five steps in turn over one Settings object: servers, login,
 * names, stream and delivery. ParseServerUrl takes the URLs of the list one by one, and FirstLine
 * reads the secrets from their files. For an NKey login the public key is derived from the seed,
 * with a small Base32 and CRC-16 codec around OpenSSL's Ed25519.
 */
#include "gateway/nats/options.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <memory>

#include "gateway/mqtt/options.h"  // the gateway id's rule and default
#include "gateway/nats/subjects.h"

namespace velmora::gateway::nats {
namespace {

// Accepts neither a sign nor a space, and refuses empty text, so a short string that passes can go
// to std::stoi without an exception.
bool Digits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first line of a secret's file; the option is named in every error, the secret never.
std::string FirstLine(const std::string& option, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw OptionError(option + " " + path + ": cannot be read");
    std::string line;
    // An empty file leaves line empty, so it ends in the same error as a blank first line.
    std::getline(file, line);
    // getline leaves the '\r' of a Windows line end in the text, which would become part of the
    // secret. Trailing spaces go too, so a password cannot end in one.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    if (line.empty()) throw OptionError(option + " " + path + ": the first line is empty");
    return line;
}

// Only tries to open the file. Its content is not looked at here, as the settings keep just the
// path.
void Readable(const std::string& option, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw OptionError(option + " " + path + ": cannot be read");
}

constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Appends to out, which may hold part of the result when this returns false. Lower case and '='
// padding are refused, as they are not in the alphabet.
bool Base32Decode(const std::string& text, std::string& out) {
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const char* at = std::find(kBase32, kBase32 + 32, c);
        if (at == kBase32 + 32) return false;
        // Each character adds 5 bits and a byte leaves as soon as 8 are there. Bits that fill no
        // byte at the end are dropped: 58 characters are 290 bits, which give 36 bytes and 2 bits
        // over.
        buffer = (buffer << 5) | static_cast<std::uint32_t>(at - kBase32);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return true;
}

std::string Base32Encode(const std::string& bytes) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += kBase32[(buffer >> bits) & 31];
        }
    }
    // The last 1 to 4 bits are moved to the top of a final character, without '=' padding. The 35
    // bytes of a public key are 280 bits, exactly 56 characters, and do not come here.
    if (bits > 0) out += kBase32[(buffer << (5 - bits)) & 31];
    return out;
}

std::uint16_t Crc16(const std::string& bytes) {  // CRC-16/XMODEM, as NKeys carry it
    std::uint16_t crc = 0;
    for (const char c : bytes) {
        // The register starts at 0 and takes each byte at its high end, most significant bit
        // first. The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended
        // into other bits.
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

}  // namespace

std::string ServerUrl::Text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(tls ? "tls://" : "nats://") + (v6 ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

ServerUrl ParseServerUrl(const std::string& url) {
    ServerUrl server;
    std::string rest;
    if (url.rfind("nats://", 0) == 0) {
        rest = url.substr(7);
    } else if (url.rfind("tls://", 0) == 0) {
        server.tls = true;
        rest = url.substr(6);
    } else {
        throw OptionError("--nats " + url + ": give nats://host[:4222] or tls://host[:4222]");
    }
    if (rest.find('@') != std::string::npos) {
        const std::string shown =
            url.substr(0, url.find("://") + 3) + "...@" + rest.substr(rest.rfind('@') + 1);
        throw OptionError("--nats " + shown +
                          ": no user or password in the URL (the process list shows it); use "
                          "--nats-user with --nats-password-file, --nats-creds or "
                          "--nats-nkey-seed");
    }
    // One trailing slash is forgiven. Any further path stays in the host or the port and fails the
    // checks below.
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string port;
    // For [::1]:4223 the ']' is at index 4, so the host is the 3 characters from index 1 and the
    // port begins at index 6.
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) throw OptionError("--nats " + url + ": unclosed '['");
        server.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') throw OptionError("--nats " + url + ": bad address");
            port = rest.substr(close + 2);
        }
    } else {
        // Without brackets the first colon ends the host, so a bare ::1 leaves an empty host and
        // is refused below.
        const auto colon = rest.find(':');
        server.host = rest.substr(0, colon);
        if (colon != std::string::npos) port = rest.substr(colon + 1);
    }
    if (server.host.empty() || server.host.find_first_of("/?# ") != std::string::npos) {
        throw OptionError("--nats " + url + ": no host name");
    }
    if (!port.empty()) {
        // The length is checked before std::stoi, as a long row of digits would make it throw
        // std::out_of_range instead of OptionError. With no port, or nothing after the colon, 4222
        // stays.
        if (!Digits(port) || port.size() > 5 || std::stoi(port) < 1 || std::stoi(port) > 65535) {
            throw OptionError("--nats " + url + ": the port must be a number 1-65535");
        }
        server.port = std::stoi(port);
    }
    return server;
}

bool Settings::Tls() const {
    return !ca_file.empty() ||
           std::any_of(servers.begin(), servers.end(), [](const auto& s) { return s.tls; });
}

std::string Settings::ServersText() const {
    std::string text;
    for (const auto& server : servers)
        text += (text.empty() ? "" : ",") + server.Text();
    return text;
}

std::string NkeyPublicFromSeed(const std::string& seed) {
    std::string raw;
    const auto bad = [] {
        return OptionError(
            "--nats-nkey-seed: the file's first line is not a user's NKey seed "
            "(SU...)");
    };
    // A seed is 36 bytes: 2 of prefix, 32 of Ed25519 seed and 2 of checksum. Checking the size
    // first keeps the indexing below in range.
    if (seed.size() != 58 || !Base32Decode(seed, raw) || raw.size() != 36) throw bad();
    const std::string body = raw.substr(0, 34);
    // The checksum covers the first 34 bytes and is stored low byte first.
    const auto crc = static_cast<std::uint16_t>(static_cast<unsigned char>(raw[34]) |
                                                (static_cast<unsigned char>(raw[35]) << 8));
    // The 2 prefix bytes hold two 5-bit letters across the byte border. A user's seed starts with
    // 149 and 0: the top 5 bits of 149 are 18 (S), and its low 3 bits with the top of the next
    // byte make 20 << 3 (U).
    const int kind = ((raw[0] & 7) << 5) | ((static_cast<unsigned char>(raw[1]) & 0xF8) >> 3);
    if ((static_cast<unsigned char>(raw[0]) & 0xF8) != (18 << 3) || kind != (20 << 3) ||
        Crc16(body) != crc) {
        throw bad();
    }
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                     reinterpret_cast<const unsigned char*>(raw.data() + 2), 32),
        EVP_PKEY_free);
    std::array<unsigned char, 32> public_key{};
    std::size_t length = public_key.size();
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), public_key.data(), &length) != 1 ||
        length != 32) {
        throw bad();
    }
    // The public key has a prefix of one byte, 160, whose top 5 bits are 20, so the text starts
    // with U. The checksum covers this byte too and is again stored low byte first.
    std::string out(1, static_cast<char>(20 << 3));
    out.append(reinterpret_cast<const char*>(public_key.data()), 32);
    const std::uint16_t out_crc = Crc16(out);
    out += static_cast<char>(out_crc & 0xFF);
    out += static_cast<char>(out_crc >> 8);
    return Base32Encode(out);
}

namespace {

// The servers: one or more URLs, all tls:// or none.
void ResolveServers(const NatsOptions& options, Settings& settings) {
    std::string list = options.servers;
    std::size_t start = 0;
    // Empty pieces are skipped, so a doubled or trailing comma does no harm. Spaces are not
    // trimmed: a piece that starts with one fails in ParseServerUrl.
    while (start <= list.size()) {
        const auto comma = list.find(',', start);
        const std::string one =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!one.empty()) settings.servers.push_back(ParseServerUrl(one));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (settings.servers.empty()) throw OptionError("--nats: give at least one nats://host:port");
    const bool tls = std::any_of(settings.servers.begin(), settings.servers.end(),
                                 [](const auto& s) { return s.tls; });
    if (tls && !std::all_of(settings.servers.begin(), settings.servers.end(),
                            [](const auto& s) { return s.tls; })) {
        throw OptionError("--nats: give every server as tls:// or none");
    }
}

// The CA and the one way to log in (each secret read from its file).
void ResolveLogin(const NatsOptions& options, Settings& settings) {
    if (!options.ca_file.empty()) {
        Readable("--nats-ca", options.ca_file);
        settings.ca_file = options.ca_file;
    }
    // Each filled option adds 1. A sum of 0 is accepted and means connecting without a login.
    const int ways = !options.creds_file.empty() + !options.nkey_seed_file.empty() +
                     !options.username.empty() + !options.token_file.empty();
    if (ways > 1) {
        throw OptionError(
            "--nats: give one way to log in: --nats-creds, --nats-nkey-seed, "
            "--nats-user with --nats-password-file, or --nats-token-file");
    }
    if (!options.creds_file.empty()) {
        Readable("--nats-creds", options.creds_file);
        settings.creds_file = options.creds_file;
    }
    if (!options.nkey_seed_file.empty()) {
        // The seed is used here for the public key only. The settings keep that key and the file's
        // path, not the seed.
        settings.nkey_public =
            NkeyPublicFromSeed(FirstLine("--nats-nkey-seed", options.nkey_seed_file));
        settings.nkey_seed_file = options.nkey_seed_file;
    }
    if (!options.username.empty()) {
        if (options.password_file.empty()) {
            throw OptionError("--nats-user needs --nats-password-file");
        }
        settings.username = options.username;
        settings.password = FirstLine("--nats-password-file", options.password_file);
    } else if (!options.password_file.empty()) {
        throw OptionError("--nats-password-file needs --nats-user");
    }
    if (!options.token_file.empty()) {
        settings.token = FirstLine("--nats-token-file", options.token_file);
    }
}

// The gateway id, the subjects' prefix and the stream's name.
void ResolveNames(const NatsOptions& options, Settings& settings) {
    settings.gateway_id =
        options.gateway_id.empty() ? mqtt::DefaultGatewayId() : options.gateway_id;
    if (!mqtt::ValidId(settings.gateway_id)) {
        throw OptionError("--nats-gateway-id '" + settings.gateway_id +
                          "': use 1-64 letters, digits, '.', '_' or '-'");
    }
    if (!ValidPrefix(options.prefix)) {
        throw OptionError("--nats-prefix '" + options.prefix +
                          "': give subject tokens of letters, digits, '_' and '-' joined by '.'");
    }
    settings.prefix = options.prefix;
    // A '.' is refused here, unlike in the gateway id, because JetStream does not allow it in a
    // stream's name.
    if (options.stream.empty() || options.stream.size() > 64 ||
        !std::all_of(options.stream.begin(), options.stream.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
        })) {
        throw OptionError("--nats-stream '" + options.stream +
                          "': use 1-64 letters, digits, '_' or '-'");
    }
    settings.stream = options.stream;
}

// The stream: its subjects, replicas, bounds and duplicate window.
void ResolveStream(const NatsOptions& options, Settings& settings) {
    settings.stream_subjects = options.stream_subjects;
    // With the prefix velmora the stream takes velmora.>, where '>' stands for one or more further
    // tokens. Subjects given in the options are taken as they are.
    if (settings.stream_subjects.empty()) settings.stream_subjects = {options.prefix + ".>"};
    if (options.replicas < 1 || options.replicas > 5) {
        throw OptionError("--nats-replicas must be 1 to 5");
    }
    settings.replicas = options.replicas;
    settings.max_bytes = options.max_bytes;
    settings.max_msgs = options.max_msgs;
    settings.max_age_s = options.max_age_s;
    // JetStream recognises a message sent again by its id only within this window, so a resend
    // after it would be stored a second time.
    if (options.duplicate_window_s < 1) {
        throw OptionError("[nats] duplicate_window_s must be at least 1 s");
    }
    settings.duplicate_window_s = options.duplicate_window_s;
    settings.file_storage = options.file_storage;
}

// How events go out: batches, the window of unacknowledged ones, the queue and the spool.
void ResolveDelivery(const NatsOptions& options, Settings& settings) {
    settings.batch = options.batch;
    if (options.batch_events < 1 || options.batch_events > 100000) {
        throw OptionError("--nats-batch-events must be 1 to 100000");
    }
    settings.batch_events = options.batch_events;
    // With a window of 0 the publisher's Feed would find it full at once and never send a message.
    if (options.window < 1 || options.window > 1000000) {
        throw OptionError("--nats-window must be 1 to 1000000");
    }
    settings.window = options.window;
    if (options.ack_timeout_ms < 100) throw OptionError("[nats] ack_timeout_ms: at least 100");
    settings.ack_timeout_ms = options.ack_timeout_ms;
    if (options.queue_events < 1) throw OptionError("--nats-queue-events must be at least 1");
    settings.queue_events = options.queue_events;
    if (options.queue_bytes < 4096) throw OptionError("--nats-queue-bytes must be at least 4096");
    settings.queue_bytes = options.queue_bytes;
    settings.spool_dir = options.spool_dir;
    if (options.spool_bytes < std::uint64_t{1024} * 1024) {
        throw OptionError("--nats-spool-bytes must be at least 1048576 (1 MiB)");
    }
    settings.spool_bytes = options.spool_bytes;
    // Brought into range instead of refused. The publisher doubles this wait after each failure,
    // and a 0 would stay 0 and let it retry without a pause.
    settings.reconnect_wait_ms = std::clamp(options.reconnect_wait_ms, 10, 60000);
}

}  // namespace

// The first failing step decides which error is seen. ResolveNames has to come before
// ResolveStream, which builds the default subject from the prefix checked there.
Settings Resolve(const NatsOptions& options) {
    Settings settings;
    ResolveServers(options, settings);
    ResolveLogin(options, settings);
    ResolveNames(options, settings);
    ResolveStream(options, settings);
    ResolveDelivery(options, settings);
    return settings;
}

}  // namespace velmora::gateway::nats
