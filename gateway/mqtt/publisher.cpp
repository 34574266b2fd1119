/*
 * Sends gateway events to an MQTT broker from one network thread, so that producers never wait for
 * the network. Push and RoundDone put events, shaped if the settings ask for it, into a bounded
 * queue and wake the thread through an eventfd. Each pass of the thread connects if due, polls,
 * moves events through the optional disk spool to the broker and does periodic upkeep. An event
 * counts as delivered when its acknowledgement returns, and the lowest index still open tells the
 * spool how far delivery has come. Producers and the command side share the queue, shaper and
 * replies under intake_mutex; the MQTT client and the spool belong to the network thread once it
 * runs.
 */
#include "gateway/mqtt/publisher.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <unordered_map>

#include "gateway/mqtt/broker_errors.h"
#include "gateway/mqtt/command_channel.h"
#include "gateway/mqtt/topics.h"
#include "gateway/spool/bounded_queue.h"
#include "gateway/spool/event_record.h"
#include "gateway/spool/spool.h"

namespace velmora::gateway::mqtt {
namespace {

using Clock = std::chrono::steady_clock;
using spool::Spool;
using spool::SpoolError;
using EventQueue = spool::BoundedQueue<Event, spool::EventCost>;
using std::chrono::milliseconds;

// Wall time in milliseconds since the epoch, for published times and summary intervals. Pauses and
// deadlines use the steady Clock instead, so setting the system time neither stretches nor cuts
// them.
std::int64_t WallMs() {
    return std::chrono::duration_cast<milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

constexpr milliseconds kSyncEvery{200};       // spool written down, acknowledgements noted
constexpr milliseconds kShapeEvery{50};       // summaries and waiting batches looked at
constexpr milliseconds kStateEvery{1000};     // gateway state republished when counters moved
constexpr milliseconds kDropLogEvery{10000};  // at most one drop line per 10 s
constexpr const char* kSystemCaDir = "/etc/ssl/certs";  // Debian's trusted CAs
constexpr std::uint64_t kOffline = UINT64_MAX;  // the index standing for the "offline" message

}  // namespace

// The address of this object is given to the MQTT client as callback data and captured by the
// thread, so it must not move while either exists; Publisher holds it by pointer.
struct Publisher::Impl {
    // Sets up everything the network thread needs and starts that thread last. Throws if the
    // eventfd or the client cannot be created, or if Configure refuses the TLS files.
    Impl(Settings s, Log l, GatewayHooks hooks)
        : settings(std::move(s)),
          topics(settings.prefix, settings.gateway_id),
          log(std::move(l)),
          reader_state(std::move(hooks.reader_state)),
          intake(settings.queue_events, settings.queue_bytes),
          plain(settings.selection.Plain()),
          shaper(settings.selection),
          backoff_ms(settings.reconnect_min_ms) {
        if (!settings.spool_dir.empty()) {
            spool =
                std::make_unique<Spool>(settings.spool_dir, settings.spool_bytes, "--mqtt-spool");
            if (spool->CutBytes() > 0) {
                Say("spool " + settings.spool_dir + ": skipped " +
                    std::to_string(spool->CutBytes()) +
                    " bytes of a torn or damaged record (an earlier stop in the middle of a "
                    "write)");
            }
            if (spool->Recovered() > 0) {
                Say("spool " + settings.spool_dir + ": " + std::to_string(spool->Recovered()) +
                    " events from before the restart will be sent first");
            }
        }
        // The library's global initialisation belongs to the process, not to one client, so
        // several publishers share a single call.
        static std::once_flag once;
        std::call_once(once, [] { mosquitto_lib_init(); });
        // Non-blocking, so that the read in Step returns at once even when there is nothing to
        // take.
        wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_fd < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
        // The true asks for a clean session: the broker keeps no subscriptions between
        // connections, which is why OnConnect subscribes again. The last argument comes back as
        // `self` in the callbacks.
        mosq = mosquitto_new(settings.client_id.c_str(), true, this);
        if (mosq == nullptr) {
            close(wake_fd);
            throw std::runtime_error("mqtt: cannot create the client: out of memory");
        }
        Configure();
        // Commands need both the option and a handler. Answers are queued rather than published
        // here, because they can come from another thread and the client is driven from the
        // network thread alone; Wake makes the next Feed send them.
        if (settings.commands && hooks.commands != nullptr) {
            commands = std::make_unique<CommandChannel>(
                topics, *hooks.commands, [this](std::string topic, std::string payload) {
                    {
                        const std::lock_guard lock(intake_mutex);
                        replies.emplace_back(std::move(topic), std::move(payload));
                    }
                    Wake();
                });
        }
        // Last on purpose: Run uses the client, the spool and the command channel without a lock,
        // so they must be complete before it starts.
        thread = std::thread([this] { Run(); });
    }

    ~Impl() {
        // Does nothing if Stop already ran. The thread has to be joined before the client and the
        // eventfd it uses are released.
        Stop(2000);
        // Reset by hand, while replies, intake_mutex and wake_fd still exist, because the
        // channel's answer callback uses them. Left to member order, the channel would be
        // destroyed after the mutex and the replies.
        commands.reset();
        mosquitto_destroy(mosq);
        close(wake_fd);
    }

    // Runs before the first connection, because the will, the login and the TLS settings are part
    // of connecting.
    void Configure() {
        mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_max_inflight_messages_set(mosq, 0);  // the window below is the bound
        const std::string offline = StateJson("offline");
        // The will: the broker publishes this retained message itself if the gateway disappears
        // without a proper disconnect. Shutdown sends the same text explicitly, since a proper
        // disconnect discards the will.
        mosquitto_will_set(mosq, topics.GatewayState().c_str(), static_cast<int>(offline.size()),
                           offline.data(), 1, true);
        if (!settings.username.empty()) {
            mosquitto_username_pw_set(
                mosq, settings.username.c_str(),
                settings.password.empty() ? nullptr : settings.password.c_str());
        }
        if (settings.broker.tls) {
            // The broker's certificate is always verified, host name included.
            const bool system_cas = settings.ca_file.empty();
            if (system_cas) mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            // Either the given CA file or the system directory is passed, never both. A wrong file
            // stops the start here instead of showing up later as an endless retry.
            const int rc =
                mosquitto_tls_set(mosq, system_cas ? nullptr : settings.ca_file.c_str(),
                                  system_cas ? kSystemCaDir : nullptr, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS) {
                throw OptionError("--mqtt-ca " + settings.ca_file + ": " + mosquitto_strerror(rc));
            }
            mosquitto_tls_opts_set(mosq, 1, nullptr, nullptr);
            mosquitto_tls_insecure_set(mosq, false);
        }
        // The library takes plain C function pointers, so the lambdas capture nothing and get the
        // object through `self`. They run inside the mosquitto_loop calls of Step, hence on the
        // network thread, and may touch its members without a lock.
        mosquitto_connect_callback_set(
            mosq, [](mosquitto*, void* self, int rc) { static_cast<Impl*>(self)->OnConnect(rc); });
        mosquitto_publish_callback_set(mosq, [](mosquitto*, void* self, int mid) {
            static_cast<Impl*>(self)->OnAcknowledged(mid);
        });
        mosquitto_message_callback_set(mosq, [](mosquitto*, void* self,
                                                const mosquitto_message* message) {
            auto* impl = static_cast<Impl*>(self);
            if (impl->commands && message->topic != nullptr) {
                impl->commands->Receive(message->topic,
                                        std::string(static_cast<const char*>(message->payload),
                                                    static_cast<std::size_t>(message->payloadlen)),
                                        message->retain);
            }
        });
    }

    // ---- producers' side ------------------------------------------------------------------

    void Push(const Event& event) {
        std::uint64_t dropped = 0;
        {
            const std::lock_guard lock(intake_mutex);
            // Noted before the shaper or the queue's bound can take the event away, so OnConnect
            // can still publish each reader's newest state.
            if (event.type == "state") latest_state[event.reader] = event;
            if (plain) {
                dropped = intake.Push(event);
            } else {
                shaped.clear();
                shaper.Take(event, shaped);
                // The shaper kept or filtered the event, so nothing was queued and the thread need
                // not wake. One event can also yield several messages, each of which may push
                // older ones out of the queue.
                if (shaped.empty()) return;
                for (auto& message : shaped)
                    dropped += intake.Push(std::move(message));
            }
        }
        if (dropped > 0) dropped_queue += dropped;
        Wake();
    }

    // Tells the shaper that a reader's round has ended, which may release messages it was holding.
    // Without shaping there is nothing to release.
    void RoundDone(const std::string& reader) {
        if (plain) return;
        std::uint64_t dropped = 0;
        {
            const std::lock_guard lock(intake_mutex);
            shaped.clear();
            shaper.RoundDone(reader, shaped);
            if (shaped.empty()) return;
            for (auto& message : shaped)
                dropped += intake.Push(std::move(message));
        }
        if (dropped > 0) dropped_queue += dropped;
        Wake();
    }

    // Summaries whose interval ended and batches left waiting go to the queue.
    void ShapeTick(bool all) {
        // Called on the network thread, so no Wake is needed: the messages go out with the next
        // Feed, at most one poll timeout later.
        if (plain) return;
        std::uint64_t dropped = 0;
        {
            const std::lock_guard lock(intake_mutex);
            shaped.clear();
            shaper.Tick(WallMs(), all, shaped);
            for (auto& message : shaped)
                dropped += intake.Push(std::move(message));
            // Copied out under the lock into an atomic, because Snapshot reads the count without
            // holding the mutex.
            filtered = shaper.Filtered();
        }
        if (dropped > 0) dropped_queue += dropped;
    }

    void Wake() {
        // Only the producer that turns the flag from false to true writes the eventfd. A burst of
        // 1000 events between two passes costs one system call, not 1000.
        if (!wake_pending.exchange(true)) {
            const std::uint64_t one = 1;
            if (write(wake_fd, &one, sizeof one) < 0) {
                // The counter is saturated only if nobody reads it; the poll timeout still runs.
            }
        }
    }

    // ---- the network thread ---------------------------------------------------------------

    void Run() {
        // Step comes before Feed so that acknowledgements just read free places in the window for
        // the same pass. The timeouts of at most 100 ms keep Housekeeping and reconnecting going
        // when no event arrives.
        while (!stopping) {
            if (!socket_open && Clock::now() >= next_attempt) Connect();
            Step(socket_open ? 100 : WaitUntilAttempt());
            Feed();
            Housekeeping();
        }
        Shutdown();
    }

    // The time to the next attempt, cut to 0-100 ms: with 30000 ms left it returns 100, and with
    // the moment already past it returns 0, so poll does not block.
    int WaitUntilAttempt() const {
        const auto left = std::chrono::duration_cast<milliseconds>(next_attempt - Clock::now());
        return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 100));
    }

    void Connect() {
        // Forgets the refusal code of the previous attempt, so that a later loss is not explained
        // by an old login error.
        connack_rc = 0;
        // The first call hands over the host, port and keepalive; later ones reuse what the client
        // has stored.
        const int rc = tried ? mosquitto_reconnect_async(mosq)
                             : mosquitto_connect_async(mosq, settings.broker.host.c_str(),
                                                       settings.broker.port, settings.keepalive_s);
        // Saved at once, because later calls may overwrite errno before the reason is put into
        // words.
        const int error = errno;
        tried = true;
        if (rc == MOSQ_ERR_SUCCESS) {
            // Only the socket is under way here. `connected` becomes true in OnConnect, when the
            // broker has accepted the login, and no event is sent before that.
            socket_open = true;
            return;
        }
        Failed(LossReason(settings, rc, 0, error, false));
    }

    // Waits for a wake-up, socket traffic or the timeout, then lets the client read, write and do
    // its timed work. Without a socket it is simply a pause that a producer can cut short.
    void Step(int timeout_ms) {
        pollfd fds[2] = {{wake_fd, POLLIN, 0}, {-1, 0, 0}};
        const int sock = socket_open ? mosquitto_socket(mosq) : -1;
        if (sock >= 0) {
            fds[1] = {sock, static_cast<short>(POLLIN | (mosquitto_want_write(mosq) ? POLLOUT : 0)),
                      0};
        }
        // The result is not needed: revents start at 0, so a timeout or an interrupted wait looks
        // like a pass without traffic.
        poll(fds, sock >= 0 ? 2 : 1, timeout_ms);
        if (fds[0].revents & POLLIN) {
            // Read first, then clear the flag: a producer that finds the flag set after this
            // has queued its event before the Feed that follows, and one that finds it clear
            // writes the eventfd again, so no wake-up is lost.
            std::uint64_t count = 0;
            if (read(wake_fd, &count, sizeof count) < 0) {
                // Nothing to read: another pass took it.
            }
            wake_pending = false;
        }
        if (!socket_open) return;
        // The client has closed its socket on its own, which counts as a lost connection.
        if (sock < 0) return Lost(MOSQ_ERR_NO_CONN);
        int rc = MOSQ_ERR_SUCCESS;
        // Errors and hang-ups go to the read as well, since it is the read that turns them into a
        // return code for Lost.
        if (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) rc = mosquitto_loop_read(mosq, 1);
        // Asked again after reading, because incoming packets can leave answers to be written.
        if (rc == MOSQ_ERR_SUCCESS && socket_open && mosquitto_want_write(mosq)) {
            rc = mosquitto_loop_write(mosq, 1);
        }
        // Keepalive pings and their timeouts are handled here, so it has to run on quiet passes
        // too.
        if (rc == MOSQ_ERR_SUCCESS && socket_open) rc = mosquitto_loop_misc(mosq);
        if (rc != MOSQ_ERR_SUCCESS && socket_open) Lost(rc);
    }

    void OnConnect(int rc) {
        // Refused by the broker. The code is kept for Lost, which runs when the connection then
        // ends and names it as the reason.
        if (rc != 0) {
            connack_rc = rc;
            return;
        }
        connected = true;
        ++connects;
        // Reset only after an accepted login, so a broker that takes the socket but refuses the
        // client still sees growing pauses.
        backoff_ms = settings.reconnect_min_ms;
        connected_since = WallMs();
        std::string line = "connected to " + settings.broker.Text() + " as " + settings.client_id +
                           ", gateway '" + settings.gateway_id + "'";
        const auto waiting = Waiting();
        if (waiting > 0) line += "; sending " + std::to_string(waiting) + " waiting events";
        // Compares with the total at the previous connection: 40 then and 65 now gives "25
        // dropped".
        if (Drops() > drops_at_connect) {
            line += "; " + std::to_string(Drops() - drops_at_connect) +
                    " dropped while the broker was away";
        }
        drops_at_connect = Drops();
        Say(line);
        // Lets the same reason be logged again if this connection fails later.
        last_reason.clear();
        PublishGatewayState();
        // Copied, so that producers are not held up while the messages are built and published.
        // Taking the lock around PublishReaderState would also hold it during the caller's hook.
        std::map<std::string, Event> states;
        {
            const std::lock_guard lock(intake_mutex);
            states = latest_state;
        }
        for (const auto& [reader, event] : states)
            PublishReaderState(event);
        if (commands) mosquitto_subscribe(mosq, nullptr, topics.CommandFilter().c_str(), 1);
    }

    void Lost(int rc) {
        // Both are taken before anything below changes them: the calls may overwrite errno, and
        // the reason depends on whether the login had succeeded. The entries in inflight and
        // unacked stay, because the client keeps those messages and sends them after reconnecting.
        const int error = errno;
        const bool was_connected = connected;
        socket_open = false;
        connected = false;
        if (mosquitto_socket(mosq) >= 0) mosquitto_disconnect(mosq);
        Failed(LossReason(settings, rc, connack_rc, error, was_connected));
    }

    // A failed attempt or a lost connection: one log line per new reason, then a longer pause.
    void Failed(const std::string& reason) {
        ++failures;
        if (reason != last_reason) {
            std::string line = reason + "; retrying";
            if (spool) {
                line += ", events wait in the spool " + settings.spool_dir;
            } else {
                line +=
                    ", up to " + std::to_string(settings.queue_events) + " events wait in memory";
            }
            Say(line);
            last_reason = reason;
        }
        // The current pause is used first and doubled afterwards. With the defaults the pauses are
        // 500, 1000, 2000, 4000, 8000, 16000 and then 30000 ms, since 32000 is cut to the maximum.
        next_attempt = Clock::now() + milliseconds(backoff_ms);
        backoff_ms = std::min(backoff_ms * 2, settings.reconnect_max_ms);
    }

    // Called when the broker has confirmed a message. Removing its index from unacked frees a
    // place in the window and may raise the point up to which the spool is acknowledged.
    void OnAcknowledged(int mid) {
        const auto found = inflight.find(mid);
        if (found == inflight.end()) return;  // a state message
        if (found->second != kOffline) ++acknowledged;
        unacked.erase(found->second);
        inflight.erase(found);
    }

    // Moves events on: into the spool, and from there (or straight from memory) to the broker.
    void Feed() {
        std::deque<std::pair<std::string, std::string>> answers;
        {
            const std::lock_guard lock(intake_mutex);
            // Swapped out in one step, so the lock is not held while publishing. Answers found
            // while the broker is away are discarded, not kept for later.
            answers.swap(replies);
        }
        for (const auto& [topic, payload] : answers) {
            if (connected) {
                mosquitto_publish(mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                  payload.data(), 1, false);
            }
        }
        // With a spool, the queue is emptied to disk whether or not the broker is there. The lock
        // is taken per event and released before the write, so a slow disk does not block
        // producers. An event whose write fails is lost and counted in dropped_failed.
        if (spool) {
            Event event;
            for (;;) {
                {
                    const std::lock_guard lock(intake_mutex);
                    if (!intake.Pop(event)) break;
                }
                try {
                    dropped_spool += spool->Append(spool::ToRecord(std::move(event)));
                } catch (const SpoolError& error) {
                    ++dropped_failed;
                    SayOnce(spool_error_said, error.what());
                }
            }
        }
        // At most kWindow events are unacknowledged at a time; the rest wait in the spool or the
        // queue, where the configured bounds apply, instead of piling up inside the client.
        while (connected && unacked.size() < kWindow) {
            Event event;
            std::uint64_t index = 0;
            if (spool) {
                try {
                    spool::Record record;
                    if (!spool->Next(record, index)) break;
                    event = spool::ToEvent(std::move(record));
                } catch (const SpoolError& error) {
                    SayOnce(spool_error_said, error.what());
                    break;
                }
            } else {
                const std::lock_guard lock(intake_mutex);
                if (!intake.Pop(event)) break;
                // Without a spool the events get running numbers here, so the same bookkeeping
                // serves both ways.
                index = next_local++;
            }
            Send(event, index);
        }
    }

    void Send(const Event& event, std::uint64_t index) {
        int mid = 0;
        // A round's batch, and the business events (zone_..., door_...), have topics of
        // their own.
        const bool business =
            event.type.rfind("zone_", 0) == 0 || event.type.rfind("door_", 0) == 0;
        // rfind with position 0 tests for a prefix: "zone_x" counts as a business event,
        // "my_zone_x" does not.
        const std::string topic = event.type == "batch" ? topics.Batch(event.reader)
                                  : business            ? topics.Business(event.reader)
                                                        : topics.Events(event.reader);
        const int rc =
            mosquitto_publish(mosq, &mid, topic.c_str(), static_cast<int>(event.json.size()),
                              event.json.data(), 1, false);
        // NO_CONN and CONN_LOST keep the message in the client: it goes out after reconnecting.
        if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN && rc != MOSQ_ERR_CONN_LOST) {
            // A refused event is counted and let go. It does not enter unacked, so it neither
            // takes a place in the window nor waits for an acknowledgement.
            ++dropped_failed;
            Say("event " + std::to_string(event.id) + " of reader '" + event.reader +
                "' refused by the MQTT client: " + mosquitto_strerror(rc));
            return;
        }
        ++published;
        // Noting the id after the publish call is early enough, because the acknowledgement is
        // read in a later Step on this same thread.
        inflight[mid] = index;
        unacked.insert(index);
        sent_end = index + 1;
        if (event.type == "state") {
            bool latest = false;
            {
                const std::lock_guard lock(intake_mutex);
                const auto found = latest_state.find(event.reader);
                // An old state event from the spool must not replace a newer retained state. With
                // newest id 12, event 7 goes to the events topic only; with no state known yet,
                // the event is taken as the latest.
                latest = found == latest_state.end() || found->second.id <= event.id;
            }
            if (latest) PublishReaderState(event);
        }
    }

    // Publishes a retained message, so that new subscribers see the state at once. If the hook is
    // absent or throws, the event's own JSON is used; an exception leaving the network thread
    // would end the process.
    void PublishReaderState(const Event& event) {
        std::string payload = event.json;
        if (reader_state) {
            try {
                payload = reader_state(event);
            } catch (const std::exception& error) {
                SayOnce(reader_state_error_said, "the reader state of '" + event.reader +
                                                     "' has only the event: " + error.what());
            }
        }
        const std::string topic = topics.ReaderState(event.reader);
        mosquitto_publish(mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, true);
    }

    // Any state but "online" gives just the gateway and the state, so Configure can build the will
    // before there are counters to report. For "online" it calls Waiting, which locks
    // intake_mutex, so the caller must not hold that mutex.
    std::string StateJson(const std::string& state) const {
        nlohmann::json json{{"gateway", settings.gateway_id}, {"state", state}};
        if (state == "online") {
            json["since"] = connected_since;
            json["queued"] = Waiting();
            json["dropped"] = {{"queue", dropped_queue.load()},
                               {"spool", dropped_spool.load()},
                               {"failed", dropped_failed.load()}};
        }
        return json.dump();
    }

    void PublishGatewayState() {
        const std::string payload = StateJson("online");
        mosquitto_publish(mosq, &state_mid, topics.GatewayState().c_str(),
                          static_cast<int>(payload.size()), payload.data(), 1, true);
        // Remembered so that Housekeeping publishes again only after the counters have moved.
        reported_drops = Drops();
        last_state = Clock::now();
    }

    std::uint64_t Drops() const {
        return dropped_queue.load() + dropped_spool.load() + dropped_failed.load() +
               dropped_stop.load();
    }

    std::uint64_t Waiting() const {
        std::uint64_t waiting = spool ? spool->Unsent() : 0;
        const std::lock_guard lock(intake_mutex);
        return waiting + intake.Count();
    }

    void Housekeeping() {
        const auto now = Clock::now();
        if (now - last_shape >= kShapeEvery) {
            ShapeTick(false);
            last_shape = now;
        }
        if (spool && now - last_sync >= kSyncEvery) {
            // The lowest index still open, or one past the last sent if none is. With 5, 6 and 7
            // sent and 6 and 7 confirmed this stays 5; once 5 is confirmed it becomes 8.
            // Confirmations out of order thus never skip an open event.
            spool->Acknowledge(unacked.empty() ? sent_end : *unacked.begin());
            try {
                spool->Sync();
            } catch (const SpoolError& error) {
                SayOnce(spool_error_said, error.what());
            }
            // Copies for Snapshot, which runs on other threads and must not touch the spool
            // itself.
            spooled = spool->Unacknowledged();
            spool_bytes = spool->Bytes();
            last_sync = now;
        }
        const std::uint64_t drops = Drops();
        if (drops != reported_drops && connected && now - last_state >= kStateEvery) {
            PublishGatewayState();
        }
        // The first line explains which bound was passed, later ones give the increase: after 30
        // logged drops, a total of 45 reads "dropped 15 more ... (45 since the start)".
        if (drops != logged_drops && now - last_drop_log >= kDropLogEvery) {
            if (logged_drops == 0) {
                Say(spool ? "the spool's bound (" + std::to_string(settings.spool_bytes) +
                                " bytes) is passed: dropping the oldest events (counted in "
                                "/metrics and the state topic)"
                          : "the queue's bound (" + std::to_string(settings.queue_events) +
                                " events, " + std::to_string(settings.queue_bytes) +
                                " bytes) is passed: dropping the oldest events (counted in "
                                "/metrics and the state topic)");
            } else {
                Say("dropped " + std::to_string(drops - logged_drops) +
                    " more of the oldest events (" + std::to_string(drops) + " since the start)");
            }
            logged_drops = drops;
            last_drop_log = now;
        }
    }

    // Runs on the network thread after the last pass: releases what the shaper holds, drains
    // within the time allowed, says goodbye to the broker and then accounts for whatever is left.
    void Shutdown() {
        ShapeTick(true);    // the last summaries and batches
        if (spool) Feed();  // what is still in memory goes to the disk
        if (connected) {
            // What is in memory still goes out, as far as the drain time allows.
            const auto deadline = Clock::now() + milliseconds(drain_ms);
            const std::string offline = StateJson("offline");
            for (;;) {
                Feed();
                bool empty = unacked.empty();
                {
                    const std::lock_guard lock(intake_mutex);
                    empty = empty && intake.Count() == 0;
                }
                // Drained means nothing unacknowledged, nothing queued and nothing unsent in the
                // spool. A lost connection ends the wait too, as no reconnect is tried here.
                if ((empty && (!spool || spool->Unsent() == 0)) || Clock::now() >= deadline ||
                    !connected) {
                    break;
                }
                Step(10);
            }
            if (connected) {
                int mid = 0;
                mosquitto_publish(mosq, &mid, topics.GatewayState().c_str(),
                                  static_cast<int>(offline.size()), offline.data(), 1, true);
                inflight[mid] = kOffline;  // tracked only to wait for its acknowledgement
                unacked.insert(kOffline);
                // Half a second beyond the drain limit, so the goodbye has a chance even when
                // events used up all the time: with 2000 ms the wait ends about 2500 ms after the
                // drain began.
                const auto last = deadline + milliseconds(500);
                while (connected && unacked.count(kOffline) > 0 && Clock::now() < last)
                    Step(10);
                // Needed if the confirmation did not come: otherwise the marker would be taken for
                // an open event in the spool acknowledgement or the loss count below.
                unacked.erase(kOffline);
                mosquitto_disconnect(mosq);
                // Gives the disconnect packet a chance to leave before the thread ends.
                mosquitto_loop_write(mosq, 1);
            }
        }
        if (spool) {
            spool->Acknowledge(unacked.empty() ? sent_end : *unacked.begin());
            try {
                spool->Sync();
            } catch (const SpoolError& error) {
                Say(error.what());
            }
            if (spool->Unacknowledged() > 0) {
                Say("stopped; " + std::to_string(spool->Unacknowledged()) +
                    " events stay in the spool " + settings.spool_dir + " for the next start");
            }
        } else {
            // Sent but unconfirmed events count as lost along with those still queued: 3 and 5
            // make 8. Some of the 3 may have reached the broker.
            std::uint64_t lost = unacked.size();
            {
                const std::lock_guard lock(intake_mutex);
                lost += intake.Count();
            }
            if (lost > 0) {
                dropped_stop += lost;
                Say("stopped with " + std::to_string(lost) +
                    " events not delivered (no --mqtt-spool to keep them)");
            }
        }
        if (Drops() > 0) {
            Say("dropped " + std::to_string(Drops()) + " events since the start (queue " +
                std::to_string(dropped_queue.load()) + ", spool " +
                std::to_string(dropped_spool.load()) + ", refused " +
                std::to_string(dropped_failed.load()) + ", at stop " +
                std::to_string(dropped_stop.load()) + ")");
        }
        connected = false;
    }

    // A second call returns at once, because the thread is no longer joinable. Must not be called
    // from the log or reader-state hook on the network thread, which would then wait for itself.
    void Stop(int drain) {
        if (!thread.joinable()) return;
        // Written before the atomic flag: the thread reads drain_ms only after it has seen
        // stopping, so the plain int needs no lock.
        drain_ms = drain;
        stopping = true;
        Wake();
        thread.join();
    }

    void Say(const std::string& line) const {
        if (log) log("mqtt: " + line);
    }

    // Each flag stays set for the publisher's lifetime. Writing, reading and syncing the spool
    // share one flag, so a failing disk gives one line rather than one per event.
    void SayOnce(bool& said, const std::string& line) {
        if (!said) Say(line);
        said = true;
    }

    // First member on purpose: topics, the queue, the shaper and the first pause are initialised
    // from it, and members are initialised in the order of declaration.
    Settings settings;
    Topics topics;
    Log log;
    std::function<std::string(const Event&)> reader_state;
    std::unique_ptr<Spool> spool;
    std::unique_ptr<CommandChannel> commands;
    mosquitto* mosq = nullptr;
    int wake_fd = -1;
    std::atomic<bool> wake_pending{false};
    std::atomic<bool> stopping{false};
    int drain_ms = 2000;
    std::thread thread;

    // Shared with the producers and the command thread, under intake_mutex.
    mutable std::mutex intake_mutex;
    EventQueue intake;
    const bool plain;  // every event as it is: the shaper is not needed
    EventShaper shaper;
    std::vector<Event> shaped;                  // the shaper's output, reused
    std::map<std::string, Event> latest_state;  // each reader's newest state event
    std::deque<std::pair<std::string, std::string>> replies;

    // Atomic because Snapshot reads these from other threads; producers also add to dropped_queue.
    std::atomic<bool> connected{false};
    std::atomic<std::uint64_t> connects{0}, failures{0}, published{0}, acknowledged{0};
    std::atomic<std::uint64_t> dropped_queue{0}, dropped_spool{0}, dropped_failed{0};
    std::atomic<std::uint64_t> dropped_stop{0}, filtered{0};
    std::atomic<std::uint64_t> spooled{0}, spool_bytes{0};

    // The network thread's own.
    bool socket_open = false;
    bool tried = false;
    bool spool_error_said = false;
    bool reader_state_error_said = false;
    int connack_rc = 0;
    int backoff_ms;
    int state_mid = 0;
    // Starts at the clock's epoch, so the first pass connects without a pause.
    Clock::time_point next_attempt{};
    std::string last_reason;
    std::unordered_map<int, std::uint64_t> inflight;  // message id -> event index
    // Indices sent but not confirmed. Ordered, so that begin() is the lowest open one, and
    // kOffline, the largest value, sorts behind every event.
    std::set<std::uint64_t> unacked;
    std::uint64_t next_local = 0;
    std::uint64_t sent_end = 0;
    std::int64_t connected_since = 0;
    std::uint64_t reported_drops = 0;
    std::uint64_t logged_drops = 0;
    std::uint64_t drops_at_connect = 0;
    Clock::time_point last_sync{}, last_state{}, last_drop_log{}, last_shape{};
};

Publisher::Publisher(Settings settings, Log log, GatewayHooks hooks)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(log), std::move(hooks))) {}

// Defined here because destroying the unique_ptr needs the complete Impl. It stops the thread if
// Stop was not called.
Publisher::~Publisher() = default;

void Publisher::Publish(const Event& event) {
    impl_->Push(event);
}

void Publisher::RoundDone(const std::string& reader) {
    impl_->RoundDone(reader);
}

void Publisher::Stop(int drain_ms) {
    impl_->Stop(drain_ms);
}

// The values are read one after another while the threads go on, so they need not match exactly.
// The spool figures are as old as the last sync, normally about 200 ms.
Stats Publisher::Snapshot() const {
    Stats stats;
    const Impl& impl = *impl_;
    stats.connected = impl.connected;
    stats.connects = impl.connects;
    stats.failures = impl.failures;
    stats.published = impl.published;
    stats.acknowledged = impl.acknowledged;
    stats.dropped_queue = impl.dropped_queue;
    stats.dropped_spool = impl.dropped_spool;
    stats.dropped_failed = impl.dropped_failed;
    stats.dropped_stop = impl.dropped_stop;
    stats.filtered = impl.filtered;
    {
        const std::lock_guard lock(impl.intake_mutex);
        stats.queued = impl.intake.Count();
        stats.queued_bytes = impl.intake.Bytes();
    }
    stats.spooled = impl.spooled;
    stats.spool_bytes = impl.spool_bytes;
    stats.commands = impl.commands ? impl.commands->Answered() : 0;
    return stats;
}

}  // namespace velmora::gateway::mqtt
