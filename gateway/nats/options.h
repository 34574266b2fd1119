// What the NATS output is told (command line or configuration file) and the checked form it runs
// with. Every check happens here, before anything connects, so a bad option is one clear line at
// start-up. Secrets (password, token, credentials, NKey seed) come from files only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::gateway::nats {

// A bad option: the message names the option and says what to try.
class OptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct NatsOptions {
    std::string servers;             // nats://host[:port][,nats://...] or tls://...
    std::string ca_file;             // the CA certificates the servers' certificates must chain to
    std::string creds_file;          // a user's credentials file (JWT and NKey seed)
    std::string nkey_seed_file;      // a plain NKey user: the file holding its seed (SU...)
    std::string username;            // a user with a password
    std::string password_file;       // the password is the file's first line
    std::string token_file;          // a token, the file's first line
    std::string gateway_id;          // default: this machine's host name
    std::string prefix = "velmora";  // first subject token(s)
    std::string stream = "VELMORA";  // the JetStream stream
    std::vector<std::string> stream_subjects;  // default: "<prefix>.>"
    int replicas = 1;
    std::int64_t max_bytes = -1;  // the stream's limits; -1: none
    std::int64_t max_msgs = -1;
    std::int64_t max_age_s = 0;  // 0: none
    int duplicate_window_s = 120;
    bool file_storage = true;           // false: memory
    bool batch = false;                 // one message per reader and inventory round (a JSON array)
    std::size_t batch_events = 1000;    // at most this many events in one message
    std::size_t window = 4096;          // messages published and not acknowledged yet
    int ack_timeout_ms = 5000;          // a message unacknowledged this long is sent again
    std::size_t queue_events = 100000;  // messages held in memory while away
    std::size_t queue_bytes = std::size_t{64} * 1024 * 1024;  // ... and their bytes
    std::string spool_dir;                                    // empty: no spool on disk
    std::uint64_t spool_bytes = 1024ull * 1024 * 1024;
    int reconnect_wait_ms = 500;
};

struct ServerUrl {
    bool tls = false;
    std::string host;
    int port = 4222;
    std::string Text() const;  // nats://host:4222 or tls://host:4222, never with credentials
};

// Parses nats://host[:port] and tls://host[:port] (IPv6 as [::1]); a user or password inside
// the URL is refused (it would sit in the process list).
ServerUrl ParseServerUrl(const std::string& url);

struct Settings {
    std::vector<ServerUrl> servers;
    std::string ca_file;
    std::string creds_file;
    std::string nkey_public;  // derived from the seed
    std::string nkey_seed_file;
    std::string username;
    std::string password;  // never logged
    std::string token;     // never logged
    std::string gateway_id;
    std::string prefix;
    std::string stream;
    std::vector<std::string> stream_subjects;
    int replicas = 1;
    std::int64_t max_bytes = -1;
    std::int64_t max_msgs = -1;
    std::int64_t max_age_s = 0;
    int duplicate_window_s = 120;
    bool file_storage = true;
    bool batch = false;
    std::size_t batch_events = 1000;
    std::size_t window = 4096;
    int ack_timeout_ms = 5000;
    std::size_t queue_events = 0;
    std::size_t queue_bytes = 0;
    std::string spool_dir;
    std::uint64_t spool_bytes = 0;
    int reconnect_wait_ms = 500;

    bool Tls() const;
    std::string ServersText() const;  // the servers as the log names them
};

// Throws OptionError naming the option at fault.
Settings Resolve(const NatsOptions& options);

// The public key (U...) of a user's NKey seed (SU...); throws OptionError when it is none.
std::string NkeyPublicFromSeed(const std::string& seed);

}  // namespace velmora::gateway::nats
