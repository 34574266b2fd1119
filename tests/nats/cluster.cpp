/*
 * Runs real nats-server processes on loopback for tests and reads back what their streams stored.
 * The constructor settles ports, certificates and configuration files once; Start then forks the
 * servers and polls until JetStream answers, and Kill followed by Start brings a server back on
 * the same files. The pid kept for each server is the state these calls share: above zero means
 * started and not yet reaped. Client is a separate connection, made from a list such as Urls()
 * returns, and its ReadAll takes from Count how many messages to wait for.
 */
#include "tests/nats/cluster.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "gateway/nats/options.h"

namespace velmora::gateway::nats::test {
namespace {

using mqtt::test::FreeLoopbackPort;
using mqtt::test::RunProgram;
using namespace std::chrono_literals;

// The client takes a list of servers one by one, not as one comma-separated URL.
natsStatus SetServerList(natsOptions* opts, const std::string& urls) {
    // For "a,b" the first pass finds the comma at 1 and takes "a"; the second finds none, and npos
    // minus start is still long enough to take the rest, "b". An empty text gives a list of one
    // empty entry.
    std::vector<std::string> list;
    std::size_t start = 0;
    for (;;) {
        const auto comma = urls.find(',', start);
        list.push_back(urls.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The pointers are taken only once the list has stopped growing: a reallocation would move the
    // strings and leave earlier pointers dangling.
    std::vector<const char*> pointers;
    for (const auto& url : list)
        pointers.push_back(url.c_str());
    return natsOptions_SetServers(opts, pointers.data(), static_cast<int>(pointers.size()));
}

}  // namespace

// Every server gets its ports before the first configuration is written, because each file names
// the route ports of all the others.
Cluster::Cluster(int size, ServerConfig config) : config_(std::move(config)) {
    servers_.resize(static_cast<std::size_t>(size));
    for (auto& server : servers_) {
        server.client_port = FreeLoopbackPort();
        server.route_port = FreeLoopbackPort();
    }
    if (config_.tls) MakeCertificates();
    for (int i = 0; i < size; ++i)
        WriteConfig(i);
}

// This body runs before the members are destroyed, so the servers are dead before dir_, which
// holds their stores and logs, goes away.
Cluster::~Cluster() {
    KillAll();
}

// Written once per server, by the constructor. Start does not write it again, which is why a
// restarted server finds its old ports and store directory.
void Cluster::WriteConfig(int index) const {
    const Server& self = servers_[static_cast<std::size_t>(index)];
    const std::string base = dir_.path() + "/" + Name(index);
    std::ofstream conf(base + ".conf");
    conf << "server_name: " << Name(index) << "\n"
         << "listen: 127.0.0.1:" << self.client_port << "\n"
         << "jetstream { store_dir: \"" << base << "-store\", max_memory_store: 268435456, "
         << "max_file_store: 4294967296 }\n";
    // A lone server gets no cluster block, so its JetStream runs standalone and has no meta leader
    // to wait for.
    if (servers_.size() > 1) {
        conf << "cluster { name: velmora-test, listen: 127.0.0.1:" << self.route_port
             << ", routes: [";
        // The separator changes only after a route was written, so skipping the server itself
        // leaves no stray comma: server 0 of three lists n1 and n2, server 1 lists n0 and n2.
        const char* separator = " ";
        for (std::size_t i = 0; i < servers_.size(); ++i) {
            if (static_cast<int>(i) == index) continue;
            conf << separator << "nats-route://127.0.0.1:" << servers_[i].route_port;
            separator = ", ";
        }
        conf << " ] }\n";
    }
    if (!config_.user.empty()) {
        conf << "authorization { user: \"" << config_.user << "\", password: \"" << config_.password
             << "\" }\n";
    }
    // Only the public key goes into the configuration; the seed stays in its own file.
    if (!config_.nkey_seed_file.empty()) {
        conf << "authorization { users: [ { nkey: " << NkeyPublic() << " } ] }\n";
    }
    if (config_.tls) {
        conf << "tls { cert_file: \"" << dir_.path() << "/server.pem\", key_file: \"" << dir_.path()
             << "/server.key\" }\n";
    }
}

// Both the server's configuration and the login in Start() get the key from here, so the two agree
// as long as the seed file does not change.
std::string Cluster::NkeyPublic() const {
    std::ifstream file(config_.nkey_seed_file);
    std::string seed;
    std::getline(file, seed);
    return NkeyPublicFromSeed(seed);
}

// Makes two unrelated authorities, of which only "ca" signs the server's certificate; a client
// that trusts OtherCaFile() instead must fail the handshake. ASSERT_EQ needs a function returning
// void, so this work cannot stand in the constructor itself, and a failed assertion leaves only
// this function.
void Cluster::MakeCertificates() {
    const std::string dir = dir_.path();
    const std::string openssl = "/usr/bin/openssl";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // openssl reads it. The address has to be in the subjectAltName for a client to match
    // 127.0.0.1.
    std::ofstream(dir + "/server.ext") << "subjectAltName=IP:127.0.0.1\n";
    for (const std::string ca : {"ca", "other-ca"}) {
        ASSERT_EQ(RunProgram({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                              dir + "/" + ca + ".key", "-out", dir + "/" + ca + ".pem", "-days",
                              "2", "-subj", "/CN=velmora test " + ca}),
                  0);
    }
    ASSERT_EQ(
        RunProgram({openssl, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/server.key",
                    "-out", dir + "/server.csr", "-subj", "/CN=127.0.0.1"}),
        0);
    ASSERT_EQ(RunProgram({openssl, "x509", "-req", "-in", dir + "/server.csr", "-CA", CaFile(),
                          "-CAkey", dir + "/ca.key", "-CAcreateserial", "-out", dir + "/server.pem",
                          "-days", "2", "-extfile", dir + "/server.ext"}),
              0);
}

// Returns right after the fork without waiting for the server to listen. A server already started
// is left alone, so Start() after Kill(1) launches only server 1.
void Cluster::Start(int index) {
    Server& server = servers_[static_cast<std::size_t>(index)];
    if (server.pid > 0) return;
    const std::string base = dir_.path() + "/" + Name(index);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string log = base + ".log";
        // Opened for appending, so the log of a restarted server follows that of its earlier run.
        std::FILE* out = std::freopen(log.c_str(), "a", stderr);
        (void)out;
        dup2(STDERR_FILENO, STDOUT_FILENO);
        const std::string conf = base + ".conf";
        execl(VELMORA_NATS_SERVER, VELMORA_NATS_SERVER, "-c", conf.c_str(), nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers the child
        // inherited from the test process.
        _exit(127);
    }
    // A failed fork stores -1, the same value as a server that is not running, so Kill will not
    // signal it.
    server.pid = pid;
}

void Cluster::Start() {
    for (int i = 0; i < Size(); ++i)
        Start(i);
    // Up once JetStream answers an account request (a cluster: once it has a meta leader).
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string last;
    // Each pass builds its options and connection anew, so nothing of a failed attempt carries
    // over to the next.
    while (std::chrono::steady_clock::now() < deadline) {
        natsConnection* nc = nullptr;
        natsOptions* opts = nullptr;
        natsOptions_Create(&opts);
        SetServerList(opts, Urls());
        natsOptions_SetTimeout(opts, 1000);
        if (!config_.user.empty()) {
            natsOptions_SetUserInfo(opts, config_.user.c_str(), config_.password.c_str());
        }
        if (!config_.nkey_seed_file.empty()) {
            natsOptions_SetNKeyFromSeed(opts, NkeyPublic().c_str(), config_.nkey_seed_file.c_str());
        }
        if (config_.tls) {
            natsOptions_SetSecure(opts, true);
            natsOptions_LoadCATrustedCertificates(opts, CaFile().c_str());
        }
        bool ready = false;
        if (natsConnection_Connect(&nc, opts) == NATS_OK) {
            jsCtx* js = nullptr;
            jsOptions js_options;
            jsOptions_Init(&js_options);
            // Milliseconds for one JetStream request. Together with the connect timeout above it
            // keeps an attempt short, so that many fit into the 30 s.
            js_options.Wait = 1000;
            if (natsConnection_JetStream(&js, nc, &js_options) == NATS_OK) {
                jsAccountInfo* info = nullptr;
                if (js_GetAccountInfo(&info, js, nullptr, nullptr) == NATS_OK) {
                    jsAccountInfo_Destroy(info);
                    ready = true;
                }
                jsCtx_Destroy(js);
            }
        }
        natsConnection_Destroy(nc);
        natsOptions_Destroy(opts);
        if (ready) return;
        // The null check comes first because a std::string must not be built from a null pointer.
        last = nats_GetLastError(nullptr) != nullptr ? nats_GetLastError(nullptr) : "";
        std::this_thread::sleep_for(200ms);
    }
    // This does not end the test: Start() returns normally and the caller carries on without a
    // working server.
    ADD_FAILURE() << "the NATS servers did not come up within 30 s (" << last << "):\n" << Logs();
}

void Cluster::Kill(int index) {
    Server& server = servers_[static_cast<std::size_t>(index)];
    if (server.pid <= 0) return;
    kill(server.pid, SIGKILL);
    // Waiting for the process to be gone frees its port and store before a later Start uses them
    // again.
    waitpid(server.pid, nullptr, 0);
    // Marks the server as startable, and keeps a second Kill from signalling a pid the system may
    // have given to another process.
    server.pid = -1;
}

void Cluster::KillAll() {
    for (int i = 0; i < Size(); ++i)
        Kill(i);
}

std::string Cluster::Url(int index) const {
    return std::string(config_.tls ? "tls" : "nats") +
           "://127.0.0.1:" + std::to_string(servers_[static_cast<std::size_t>(index)].client_port);
}

std::string Cluster::Urls() const {
    std::string urls;
    for (int i = 0; i < Size(); ++i)
        urls += (i > 0 ? "," : "") + Url(i);
    return urls;
}

// Turns a name such as Leader() returns into an index for Kill or Start. Those do not check their
// index, so -1 has to be handled by the caller.
int Cluster::IndexOf(const std::string& name) const {
    for (int i = 0; i < Size(); ++i) {
        if (Name(i) == name) return i;
    }
    return -1;
}

std::string Cluster::Logs() const {
    std::string all;
    for (int i = 0; i < Size(); ++i) {
        std::ifstream file(dir_.path() + "/" + Name(i) + ".log");
        std::stringstream text;
        text << file.rdbuf();
        std::string log = text.str();
        // Keeps the end of a long log, where the latest lines are: of 10000 bytes, those from 7000
        // on.
        if (log.size() > 3000) log = log.substr(log.size() - 3000);
        all += "---- " + Name(i) + "\n" + log;
    }
    return all;
}

// Sets no login, so it suits servers configured without one. If connecting fails, js_ stays null,
// and Count, Leader and Replicas then return their empty values.
Client::Client(const std::string& urls) {
    natsOptions* opts = nullptr;
    natsOptions_Create(&opts);
    SetServerList(opts, urls);
    // No limit on reconnect attempts, so the connection outlives servers that a test kills and
    // starts again.
    natsOptions_SetMaxReconnect(opts, -1);
    natsOptions_SetReconnectWait(opts, 200);
    EXPECT_EQ(natsConnection_Connect(&nc_, opts), NATS_OK) << nats_GetLastError(nullptr);
    natsOptions_Destroy(opts);
    jsOptions js_options;
    jsOptions_Init(&js_options);
    js_options.Wait = 10000;
    if (nc_ != nullptr) {
        EXPECT_EQ(natsConnection_JetStream(&js_, nc_, &js_options), NATS_OK);
    }
}

Client::~Client() {
    // The context was made from the connection, so it is released first.
    jsCtx_Destroy(js_);
    natsConnection_Destroy(nc_);
}

// A failed or timed-out request gives 0 too, so 0 alone does not prove that the stream is empty.
std::uint64_t Client::Count(const std::string& stream) {
    jsStreamInfo* info = nullptr;
    if (js_ == nullptr || js_GetStreamInfo(&info, js_, stream.c_str(), nullptr, nullptr) != NATS_OK)
        return 0;
    const std::uint64_t count = info->State.Msgs;
    jsStreamInfo_Destroy(info);
    return count;
}

std::string Client::Leader(const std::string& stream) {
    jsStreamInfo* info = nullptr;
    if (js_ == nullptr || js_GetStreamInfo(&info, js_, stream.c_str(), nullptr, nullptr) != NATS_OK)
        return "";
    // Empty also when the reply names no leader, as from a standalone server or during an
    // election.
    std::string leader =
        info->Cluster != nullptr && info->Cluster->Leader != nullptr ? info->Cluster->Leader : "";
    jsStreamInfo_Destroy(info);
    return leader;
}

int Client::Replicas(const std::string& stream) {
    jsStreamInfo* info = nullptr;
    if (js_ == nullptr || js_GetStreamInfo(&info, js_, stream.c_str(), nullptr, nullptr) != NATS_OK)
        return 0;
    const int replicas = static_cast<int>(info->Config->Replicas);
    jsStreamInfo_Destroy(info);
    return replicas;
}

void Client::AddStream(const std::string& stream, const std::string& subjects, int replicas) {
    jsStreamConfig config;
    jsStreamConfig_Init(&config);
    config.Name = stream.c_str();
    // The configuration only points at the caller's strings and this array; they live until
    // js_AddStream has returned.
    const char* list[] = {subjects.c_str()};
    config.Subjects = list;
    config.SubjectsLen = 1;
    config.Replicas = replicas;
    config.Storage = js_FileStorage;
    jsStreamInfo* info = nullptr;
    ASSERT_EQ(js_AddStream(&info, js_, &config, nullptr, nullptr), NATS_OK)
        << nats_GetLastError(nullptr);
    jsStreamInfo_Destroy(info);
}

std::vector<Stored> Client::ReadAll(const std::string& stream) {
    std::vector<Stored> all;
    // A snapshot taken before reading. Messages stored later are not waited for, but can be
    // included when they arrive in the same fetch.
    const std::uint64_t total = Count(stream);
    if (total == 0) return all;
    jsSubOptions sub_options;
    jsSubOptions_Init(&sub_options);
    sub_options.Stream = stream.c_str();
    jsConsumerConfig consumer;
    jsConsumerConfig_Init(&consumer);
    // Without acknowledgements nothing is delivered again for want of one, which would look like a
    // repeat in the stream.
    consumer.AckPolicy = js_AckNone;
    consumer.DeliverPolicy = js_DeliverAll;
    // The reader's own consumer on one server: it reads on while another server is away.
    consumer.Replicas = 1;
    consumer.MemoryStorage = true;
    sub_options.Config = consumer;
    natsSubscription* sub = nullptr;
    jsErrCode code = static_cast<jsErrCode>(0);
    // Creating the consumer can time out while the cluster moves a leader: tried again.
    std::string error;
    for (int attempt = 0; attempt < 20 && sub == nullptr; ++attempt) {
        // A new name for each attempt: a request that timed out here may still have created its
        // consumer on the server. The pid keeps test processes apart.
        const std::string durable =
            "velmora-test-reader-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        if (js_PullSubscribe(&sub, js_, ">", durable.c_str(), nullptr, &sub_options, &code) !=
            NATS_OK) {
            const char* last = nats_GetLastError(nullptr);
            error = (last != nullptr ? last : "") + std::string(" ") + std::to_string(code);
            sub = nullptr;
            std::this_thread::sleep_for(500ms);
        }
    }
    if (sub == nullptr) {
        ADD_FAILURE() << "pull subscribe: " << error;
        return all;
    }
    int empty_fetches = 0;
    // Empty or failed fetches are counted over the whole read, not in a row. Each waits at most a
    // second, so a stream that stays silent ends the loop after about 30 s.
    while (all.size() < total && empty_fetches < 30) {
        natsMsgList list{};
        const natsStatus s = natsSubscription_Fetch(&list, sub, 1000, 1000, nullptr);
        if (s != NATS_OK || list.Count == 0) {
            ++empty_fetches;
            natsMsgList_Destroy(&list);
            continue;
        }
        for (int i = 0; i < list.Count; ++i) {
            natsMsg* msg = list.Msgs[i];
            Stored stored;
            stored.subject = natsMsg_GetSubject(msg);
            // The length is passed because a payload may contain zero bytes.
            stored.data.assign(natsMsg_GetData(msg),
                               static_cast<std::size_t>(natsMsg_GetDataLength(msg)));
            // The header is optional; a message published without it keeps an empty message_id.
            const char* id = nullptr;
            if (natsMsgHeader_Get(msg, "Nats-Msg-Id", &id) == NATS_OK && id != nullptr)
                stored.message_id = id;
            jsMsgMetaData* meta = nullptr;
            if (natsMsg_GetMetaData(&meta, msg) == NATS_OK) {
                stored.stream_sequence = meta->Sequence.Stream;
                stored.stored_ns = meta->Timestamp;
                jsMsgMetaData_Destroy(meta);
            }
            all.push_back(std::move(stored));
        }
        natsMsgList_Destroy(&list);
    }
    // What was read is still returned, so the caller must expect a short list.
    if (all.size() < total) {
        ADD_FAILURE() << "read " << all.size() << " of the stream's " << total << " messages";
    }
    natsSubscription_Unsubscribe(sub);  // deletes the durable consumer
    natsSubscription_Destroy(sub);
    return all;
}

}  // namespace velmora::gateway::nats::test
