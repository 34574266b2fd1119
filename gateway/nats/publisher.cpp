/*
 * Sends reader events to a JetStream stream from one network thread. Producers only fill the
 * bounded intake queue and wake that thread, whose Run loop connects, prepares the stream, moves
 * the intake to the spool when there is one, and hands messages to the NATS client in Feed. A
 * message stays in inflight until the client's own threads bring an answer to OnAck, which settles
 * it or lists it for another try. Stop ends the loop, and Shutdown then drains for a limited time
 * and settles the counts.
 */
#include "gateway/nats/publisher.h"

#include <nats/nats.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gateway/nats/server_errors.h"
#include "gateway/nats/stream.h"
#include "gateway/nats/subjects.h"
#include "gateway/spool/bounded_queue.h"
#include "gateway/spool/spool.h"

namespace velmora::gateway::nats {
namespace {

using Clock = std::chrono::steady_clock;
using spool::Record;
using std::chrono::milliseconds;

constexpr milliseconds kSyncEvery{200};       // spool written down, acknowledgements noted
constexpr milliseconds kBatchAge{1000};       // a batch whose round has not ended goes anyway
constexpr milliseconds kDropLogEvery{10000};  // at most one drop line per 10 s
constexpr milliseconds kStreamRetry{1000};    // the stream looked up again after a failure
constexpr const char* kSingle = "events";
// The count travels in the record's kind, so EventsIn can count the events of a dropped or stored
// message without parsing its JSON.
constexpr const char* kBatchKind = "batch:";  // "batch:<events in it>"

// The wall clock and not the steady one, as the value has to differ between one start of the
// process and the next.
std::int64_t WallMs() {
    return std::chrono::duration_cast<milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::uint64_t EventsIn(const Record& record) {
    if (record.kind.rfind(kBatchKind, 0) != 0) return 1;
    // The 6 is the length of "batch:" and must change with it. For "batch:12" the number read is
    // 12.
    return std::strtoull(record.kind.c_str() + 6, nullptr, 10);
}

// The events of one reader since its last round ended.
struct Batch {
    // An open JSON array: the first event writes the '[' and FlushLocked adds the ']'.
    std::string body;
    // The sequence of the first event, which becomes the record's sequence and so part of the
    // message id.
    std::uint64_t first = 0;
    std::size_t count = 0;
    std::int64_t time_ms = 0;
    // Set by the first event and not moved by later ones, so kBatchAge bounds how long that first
    // event waits.
    Clock::time_point started{};
};

}  // namespace

// Three locks are in play. A callback holds callbacks->mutex and may take inflight_mutex inside
// it; intake_mutex and inflight_mutex are never held together. Keep it so, or the network thread,
// the producers and the client's threads can block each other.
struct Publisher::Impl {
    // What the client's threads call back into. It outlives the publisher (it is never freed:
    // the client may call after the connection is closed), and forgets it on Stop.
    struct Callbacks {
        // Held for the whole of a callback, so when Shutdown has cleared impl under it, no
        // callback is still running inside the publisher.
        std::mutex mutex;
        Impl* impl = nullptr;
    };

    // Kept for the life of the process and reachable, as the client may still call late.
    static Callbacks* NewCallbacks() {
        static std::mutex mutex;
        // A plain pointer that is never deleted: a static vector itself would be destroyed at
        // exit, while the client's threads may still hold its entries.
        static auto* all = new std::vector<std::unique_ptr<Callbacks>>;
        const std::lock_guard lock(mutex);
        all->push_back(std::make_unique<Callbacks>());
        return all->back().get();
    }

    Impl(Settings s, Log l)
        : settings(std::move(s)),
          subjects(settings.prefix, settings.gateway_id),
          log(std::move(l)),
          run(static_cast<std::uint64_t>(WallMs())),
          intake(settings.queue_events, settings.queue_bytes),
          callbacks(NewCallbacks()) {
        // The spool is opened before the thread starts, so a SpoolError leaves the constructor
        // with no thread to join.
        if (!settings.spool_dir.empty()) {
            spool = std::make_unique<spool::Spool>(settings.spool_dir, settings.spool_bytes,
                                                   "--nats-spool");
            if (spool->CutBytes() > 0) {
                Say("spool " + settings.spool_dir + ": skipped " +
                    std::to_string(spool->CutBytes()) +
                    " bytes of a torn or damaged record (an earlier stop in the middle of a "
                    "write)");
            }
            if (spool->Recovered() > 0) {
                Say("spool " + settings.spool_dir + ": " + std::to_string(spool->Recovered()) +
                    " messages from before the restart will be sent first");
            }
        }
        callbacks->impl = this;
        // Last of all, as Run uses the members from its first step on.
        thread = std::thread([this] { Run(); });
    }

    // Without an earlier Stop this waits for no acknowledgement. Messages still open then stay in
    // the spool, or are counted as lost when there is none.
    ~Impl() { Stop(0); }

    // ---- the producers' side

    void Push(const Event& event) {
        {
            // Runs on the producer's thread and touches neither disk nor network. The lock covers
            // the batch and the queue together, so the events of one reader keep their order.
            const std::lock_guard lock(intake_mutex);
            if (!settings.batch) {
                Record record;
                record.id = run;
                record.key = event.reader;
                record.sequence = event.sequence;
                record.kind = kSingle;
                record.time_ms = event.time_ms;
                record.bytes = event.json;
                PushLocked(std::move(record));
            } else {
                Batch& batch = batches[event.reader];
                // A count of 0 marks an empty batch. Events 7, 8 and 9 become one record with the
                // body [e7,e8,e9], the sequence 7 and the kind batch:3.
                if (batch.count == 0) {
                    batch.first = event.sequence;
                    batch.body = "[";
                    batch.started = Clock::now();
                } else {
                    batch.body += ',';
                }
                batch.body += event.json;
                batch.time_ms = event.time_ms;
                ++batch.count;
                // A state change goes at once, and so does a batch at its bound.
                if (event.type != "state" && batch.count < settings.batch_events) return;
                FlushLocked(event.reader, batch);
            }
        }
        // An event that only joined an open batch has returned above, so the network thread is
        // woken just when there is something new in the queue.
        wake.notify_one();
    }

    // Into the queue; a dropped message counts with every event in it.
    void PushLocked(Record record) {
        // The queue calls the lambda for what it pushes out. A dropped batch of 50 events adds 50
        // to dropped_queue, not 1.
        intake.Push(std::move(record),
                    [this](const Record& dropped) { dropped_queue += EventsIn(dropped); });
    }

    // Ends the reader's batch at the end of its inventory round. A round without events sends
    // nothing, and without batching this has no effect.
    void RoundDone(const std::string& reader) {
        if (!settings.batch) return;
        {
            const std::lock_guard lock(intake_mutex);
            const auto found = batches.find(reader);
            if (found == batches.end() || found->second.count == 0) return;
            FlushLocked(reader, found->second);
        }
        wake.notify_one();
    }

    // The caller holds intake_mutex and has made sure that the batch has events. An empty one
    // would give a body without its '['.
    void FlushLocked(const std::string& reader, Batch& batch) {
        Record record;
        record.id = run;
        record.key = reader;
        record.sequence = batch.first;
        record.kind = kBatchKind + std::to_string(batch.count);
        record.time_ms = batch.time_ms;
        batch.body += ']';
        record.bytes = std::move(batch.body);
        // The reader's entry stays in the map with a count of 0, which lets FlushOldBatches call
        // this while it walks the map.
        batch = Batch{};
        PushLocked(std::move(record));
    }

    // With all set, as at shutdown, the age of a batch does not matter.
    void FlushOldBatches(bool all) {
        const auto now = Clock::now();
        const std::lock_guard lock(intake_mutex);
        for (auto& [reader, batch] : batches) {
            if (batch.count > 0 && (all || now - batch.started >= kBatchAge)) {
                FlushLocked(reader, batch);
            }
        }
    }

    // ---- the client's callbacks (its own threads)

    static void OnAck(jsCtx*, natsMsg* msg, jsPubAck* ack, jsPubAckErr* error, void* closure) {
        // The closure is the Callbacks object and not the publisher, which may be gone by now. The
        // message belongs to this handler and is destroyed in either case.
        auto* callbacks = static_cast<Callbacks*>(closure);
        {
            const std::lock_guard lock(callbacks->mutex);
            if (callbacks->impl != nullptr) callbacks->impl->Acknowledged(msg, ack, error);
        }
        natsMsg_Destroy(msg);
    }

    void Acknowledged(natsMsg* msg, jsPubAck* ack, jsPubAckErr* error) {
        const char* id = nullptr;
        // id points into the message's header and is valid only until OnAck destroys the message.
        // The retry list keeps its own copy.
        if (natsMsgHeader_Get(msg, "Nats-Msg-Id", &id) != NATS_OK || id == nullptr) return;
        {
            const std::lock_guard lock(inflight_mutex);
            const auto found = inflight.find(id);
            if (found == inflight.end()) return;  // a second answer to a message sent again
            if (ack != nullptr) {
                // Counts the message once and its events separately: a stored batch of 50 adds 1
                // here and 50 to events_stored.
                ++acknowledged;
                events_stored += EventsIn(found->second.record);
                if (ack->Duplicate) ++duplicates;
                // The index is read from the entry, so this has to come before the entry is
                // erased.
                unacked.erase(found->second.index);
                inflight.erase(found);
            } else if (error != nullptr) {
                if (Permanent(error)) {
                    dropped_refused += EventsIn(found->second.record);
                    refused_text = error->ErrText != nullptr ? error->ErrText : "refused";
                    // A refused message is settled like a stored one. Were its index left in
                    // unacked, the spool's mark could never move past it.
                    unacked.erase(found->second.index);
                    inflight.erase(found);
                } else {
                    // The message stays in inflight, so it keeps its place in the window and its
                    // position in the spool until Feed sends it again.
                    retry.push_back(id);
                }
            }
        }
        wake.notify_one();
    }

    // A server's answer that sending again cannot change (a message too large, a stream that
    // refuses new messages at its limit). Timeouts and "no responders" (a stream without a
    // leader for a moment) are sent again.
    static bool Permanent(const jsPubAckErr* error) {
        // A code of 0 means that no JetStream server error came with the answer, as with a timeout
        // in the client.
        if (error->ErrCode == 0) return false;
        const std::string text = error->ErrText != nullptr ? error->ErrText : "";
        // Decided by words in the server's text, as in "maximum messages exceeded". Any other text
        // leads to a resend.
        return text.find("maximum") != std::string::npos ||
               text.find("exceeded") != std::string::npos;
    }

    static void OnDisconnected(natsConnection*, void* closure) {
        auto* callbacks = static_cast<Callbacks*>(closure);
        const std::lock_guard lock(callbacks->mutex);
        if (callbacks->impl != nullptr) callbacks->impl->Disconnected();
    }

    static void OnReconnected(natsConnection* connection, void* closure) {
        auto* callbacks = static_cast<Callbacks*>(closure);
        const std::lock_guard lock(callbacks->mutex);
        if (callbacks->impl != nullptr) callbacks->impl->Reconnected(connection);
    }

    static void OnAsyncError(natsConnection*, natsSubscription*, natsStatus status, void* closure) {
        auto* callbacks = static_cast<Callbacks*>(closure);
        const std::lock_guard lock(callbacks->mutex);
        if (callbacks->impl != nullptr) {
            callbacks->impl->SayOnce(callbacks->impl->async_error_said,
                                     std::string("client error: ") + natsStatus_GetText(status));
        }
    }

    void Disconnected() {
        // exchange tells whether this call is the one that ended the connection, so a loss
        // reported twice is counted and logged once.
        if (!connected.exchange(false)) return;
        ++disconnects;
        if (!stopping) {
            Say("lost the connection; reconnecting across " + settings.ServersText() +
                (spool ? ", events wait in the spool " + settings.spool_dir
                       : ", up to " + std::to_string(settings.queue_events) +
                             " messages wait in memory"));
        }
    }

    void Reconnected(natsConnection* connection) {
        char url[256] = {0};
        natsConnection_GetConnectedUrl(connection, url, sizeof url);
        connected = true;
        // Counts the first connection and each reconnection alike.
        ++connects;
        Say(std::string("reconnected to ") + RedactedUrl(url));
        // What was in flight may have lost its acknowledgement: the ids make a resend safe.
        const std::lock_guard lock(inflight_mutex);
        // An id may now be in the list twice, or be acknowledged before its turn. Feed passes over
        // both cases.
        for (const auto& [id, flight] : inflight)
            retry.push_back(id);
    }

    // ---- the network thread

    void Run() {
        // With the default of 500 ms the pauses are 500, 1000, 2000, 4000, 8000 and 16000 ms, then
        // 30 s each.
        auto backoff = milliseconds(settings.reconnect_wait_ms);
        Clock::time_point next_stream_try{};
        while (!stopping) {
            // Null only until the first connection succeeds. After that the client reconnects by
            // itself and connected tells the state, so Connect is not called again.
            if (nc == nullptr) {
                if (!Connect()) {
                    Pause(backoff);
                    backoff = std::min(backoff * 2, milliseconds(30000));
                    continue;
                }
                backoff = milliseconds(settings.reconnect_wait_ms);
            }
            if (!stream_ready && connected && Clock::now() >= next_stream_try) {
                const StreamResult result = EnsureStream(js, settings);
                // The same failure once a second would fill the log, so a line is written when it
                // differs from the last one or when the stream is ready.
                if (result.line != last_stream_line || result.ready) Say(result.line);
                last_stream_line = result.ready ? "" : result.line;
                stream_ready = result.ready;
                next_stream_try = Clock::now() + kStreamRetry;
            }
            FlushOldBatches(false);
            Feed();
            Housekeeping();
            std::unique_lock lock(intake_mutex);
            // A notify that comes while the thread is busy is not remembered. The limit of 20 ms
            // bounds the delay this can cause, and a wake without cause just runs the loop once
            // more.
            wake.wait_for(lock, milliseconds(20));
        }
        Shutdown();
    }

    void Pause(milliseconds pause) {
        std::unique_lock lock(intake_mutex);
        // The condition keeps a producer's notify from cutting the pause short; only stopping
        // does.
        wake.wait_for(lock, pause, [this] { return stopping.load(); });
        // SpoolIntake takes intake_mutex itself and would block for good if it were still held
        // here.
        lock.unlock();
        // Events reach the disk even when no server was ever reached. During the pause itself, up
        // to 30 s, the queue has to hold them.
        if (spool) SpoolIntake();
        Housekeeping();
    }

    bool Connect() {
        natsOptions* opts = nullptr;
        // s carries the first failure through the chain: each later step runs only while it is
        // NATS_OK, and one check at the end handles them all.
        natsStatus s = natsOptions_Create(&opts);
        std::vector<std::string> urls;
        urls.reserve(settings.servers.size());
        for (const auto& server : settings.servers)
            urls.push_back(server.Text());
        // These point into the strings of urls, so urls must be complete before the pointers are
        // taken and must outlive the call that reads them.
        std::vector<const char*> url_pointers;
        url_pointers.reserve(urls.size());
        for (const auto& url : urls)
            url_pointers.push_back(url.c_str());
        const std::string name = "velmora-" + settings.gateway_id;
        if (s == NATS_OK)
            s = natsOptions_SetServers(opts, url_pointers.data(),
                                       static_cast<int>(url_pointers.size()));
        if (s == NATS_OK) s = natsOptions_SetName(opts, name.c_str());
        // -1 lets the client try to reconnect without end, which Run relies on.
        if (s == NATS_OK) s = natsOptions_SetMaxReconnect(opts, -1);
        if (s == NATS_OK) s = natsOptions_SetReconnectWait(opts, settings.reconnect_wait_ms);
        if (s == NATS_OK) s = natsOptions_SetTimeout(opts, 2000);
        if (s == NATS_OK) s = natsOptions_SetReconnectBufSize(opts, 32 * 1024 * 1024);
        // The callbacks get the Callbacks object as their closure, never this, as a client thread
        // may call after the publisher is destroyed.
        if (s == NATS_OK) s = natsOptions_SetDisconnectedCB(opts, OnDisconnected, callbacks);
        if (s == NATS_OK) s = natsOptions_SetReconnectedCB(opts, OnReconnected, callbacks);
        if (s == NATS_OK) s = natsOptions_SetErrorHandler(opts, OnAsyncError, callbacks);
        if (s == NATS_OK && settings.Tls()) s = natsOptions_SetSecure(opts, true);
        if (s == NATS_OK && !settings.ca_file.empty()) {
            s = natsOptions_LoadCATrustedCertificates(opts, settings.ca_file.c_str());
        }
        if (s == NATS_OK && !settings.creds_file.empty()) {
            // No separate seed file is given, as a credentials file holds both the JWT and the
            // seed.
            s = natsOptions_SetUserCredentialsFromFiles(opts, settings.creds_file.c_str(), nullptr);
        }
        if (s == NATS_OK && !settings.nkey_seed_file.empty()) {
            // The client reads the seed file itself when it has to sign, so the file must stay in
            // place while the gateway runs.
            s = natsOptions_SetNKeyFromSeed(opts, settings.nkey_public.c_str(),
                                            settings.nkey_seed_file.c_str());
        }
        if (s == NATS_OK && !settings.username.empty()) {
            s = natsOptions_SetUserInfo(opts, settings.username.c_str(), settings.password.c_str());
        }
        if (s == NATS_OK && !settings.token.empty()) {
            s = natsOptions_SetToken(opts, settings.token.c_str());
        }
        if (s != NATS_OK) {
            Failed(SetupReason(settings, s));
            natsOptions_Destroy(opts);
            return false;
        }
        natsConnection* connection = nullptr;
        s = natsConnection_Connect(&connection, opts);
        // The client keeps its own copy of the options, so they can go whether or not the
        // connection succeeded.
        natsOptions_Destroy(opts);
        if (s != NATS_OK) {
            Failed(ConnectReason(settings, s));
            natsConnection_Destroy(connection);
            return false;
        }
        jsOptions js_options;
        jsOptions_Init(&js_options);
        js_options.Wait = settings.ack_timeout_ms;
        // The client's own bound lies above the window, 8256 for a window of 4096, because a
        // message sent again can be pending twice. The window itself is kept by Feed.
        js_options.PublishAsync.MaxPending = static_cast<int64_t>(settings.window) * 2 + 64;
        js_options.PublishAsync.AckHandler = OnAck;
        js_options.PublishAsync.AckHandlerClosure = callbacks;
        jsCtx* context = nullptr;
        s = natsConnection_JetStream(&context, connection, &js_options);
        if (s != NATS_OK) {
            Failed(std::string("cannot use JetStream: ") + natsStatus_GetText(s));
            natsConnection_Destroy(connection);
            return false;
        }
        // Set only when both objects exist. On any earlier return nc stays null and Run tries
        // again after its pause.
        nc = connection;
        js = context;
        connected = true;
        ++connects;
        last_reason.clear();
        char url[256] = {0};
        natsConnection_GetConnectedUrl(nc, url, sizeof url);
        std::string line = std::string("connected to ") + RedactedUrl(url) + " (of " +
                           settings.ServersText() + "), gateway '" + settings.gateway_id + "'";
        const auto waiting = Waiting();
        if (waiting > 0) line += "; sending " + std::to_string(waiting) + " waiting messages";
        Say(line);
        return true;
    }

    void Failed(const std::string& reason) {
        // Each failed try is counted, but a reason equal to the last one is not logged again.
        ++failures;
        if (reason != last_reason) {
            Say(reason + "; retrying" +
                (spool ? ", events wait in the spool " + settings.spool_dir
                       : ", up to " + std::to_string(settings.queue_events) +
                             " messages wait in memory"));
            last_reason = reason;
        }
    }

    void SpoolIntake() {
        Record record;
        for (;;) {
            {
                // The lock is held for the pop only, so producers do not wait for the disk.
                const std::lock_guard lock(intake_mutex);
                if (!intake.Pop(record)) break;
            }
            try {
                // If Append returns 2 while a batch of 50 events is written, dropped_spool grows
                // by 100.
                const auto count = EventsIn(record);
                // The spool drops whole older messages; with batches they are counted at the
                // size of this one (batches of a gateway are alike).
                dropped_spool += spool->Append(record) * count;
            } catch (const spool::SpoolError& error) {
                // A record the spool could not write is not tried again. Its events go into the
                // refused count, and only the first such error is logged.
                dropped_refused += EventsIn(record);
                SayOnce(spool_error_said, error.what());
            }
        }
    }

    void Feed() {
        // Comes before the connection check, so the spool fills while no server is there.
        if (spool) SpoolIntake();
        if (!connected || !stream_ready) return;
        std::vector<std::string> again;
        {
            const std::lock_guard lock(inflight_mutex);
            // Takes the whole list at once. Answers that arrive during the resends below go into
            // the emptied list and wait for the next feed.
            again.swap(retry);
        }
        std::set<std::string> resent_now;
        for (const auto& id : again) {
            if (!resent_now.insert(id).second) continue;
            Record record;
            {
                const std::lock_guard lock(inflight_mutex);
                const auto found = inflight.find(id);
                if (found == inflight.end()) continue;  // acknowledged meanwhile
                // A copy, because the client's thread may erase the entry as soon as the lock is
                // released.
                record = found->second.record;
            }
            ++resent;
            if (!Send(record, id)) return;
        }
        for (;;) {
            {
                const std::lock_guard lock(inflight_mutex);
                // Only this thread adds to inflight, so between this check and the insert below
                // the number can fall but not rise.
                if (inflight.size() >= settings.window) return;
            }
            Record record;
            std::uint64_t index = 0;
            if (spool) {
                try {
                    if (!spool->Next(record, index)) return;
                } catch (const spool::SpoolError& error) {
                    SayOnce(spool_error_said, error.what());
                    return;
                }
            } else {
                const std::lock_guard lock(intake_mutex);
                if (!intake.Pop(record)) return;
                // Without a spool the messages are numbered here, so unacked works the same way in
                // both cases.
                index = next_local++;
            }
            // Built from the gateway id and the record, not from the time of sending, so the
            // server can recognise a message it already has.
            const std::string id =
                MessageId(settings.gateway_id, record.key, record.id, record.sequence);
            {
                const std::lock_guard lock(inflight_mutex);
                // Entered before Send, because the answer can come on the client's thread before
                // Send returns. Acknowledged would ignore an id it does not find, and the message
                // would then hold its place in the window.
                inflight[id] = Flight{index, record};
                unacked.insert(index);
            }
            sent_end = index + 1;
            if (!Send(record, id)) return;
        }
    }

    // Hands one message to the client; false when the client would not take it (it goes again
    // with the next feed).
    bool Send(const Record& record, const std::string& id) {
        const std::string subject =
            record.kind == kSingle ? subjects.Events(record.key) : subjects.Batch(record.key);
        natsMsg* msg = nullptr;
        natsStatus s = natsMsg_Create(&msg, subject.c_str(), nullptr, record.bytes.data(),
                                      static_cast<int>(record.bytes.size()));
        // The same header serves twice: the server finds duplicates by it, and Acknowledged finds
        // the entry in inflight.
        if (s == NATS_OK) s = natsMsgHeader_Set(msg, "Nats-Msg-Id", id.c_str());
        jsPubOptions options;
        jsPubOptions_Init(&options);
        // When no answer comes in this time, the client reports a timeout to OnAck, and the
        // message goes to the retry list.
        options.MaxWait = settings.ack_timeout_ms;
        if (s == NATS_OK) s = js_PublishMsgAsync(js, &msg, &options);
        natsMsg_Destroy(msg);  // nothing when the client took it
        if (s != NATS_OK) {
            const std::lock_guard lock(inflight_mutex);
            // The entry stays in inflight, where the next feed finds the record by this id.
            retry.push_back(id);
            return false;
        }
        // Counts each handover to the client: a message sent twice adds 2 here and 1 to resent.
        ++published;
        return true;
    }

    void Housekeeping() {
        const auto now = Clock::now();
        if (spool && now - last_sync >= kSyncEvery) {
            std::uint64_t done = 0;
            {
                const std::lock_guard lock(inflight_mutex);
                // The mark says that everything before it is settled. With 0 to 9 sent and 4 and 7
                // open it is 4, although 5 and 6 are acknowledged; with nothing open it is 10,
                // which is sent_end.
                done = unacked.empty() ? sent_end : *unacked.begin();
            }
            // Before Sync, so that the new mark is written in the same pass.
            spool->Acknowledge(done);
            try {
                spool->Sync();
            } catch (const spool::SpoolError& error) {
                SayOnce(spool_error_said, error.what());
            }
            // A copy for Snapshot, which runs on other threads and must not touch the spool.
            spooled = spool->Unacknowledged();
            last_sync = now;
        }
        const std::uint64_t drops = Drops();
        // With 40 events logged before and 100 dropped now, the line says 60 more and 100 since
        // the start. Drops within the 10 s are not lost to the log, only gathered into its next
        // line.
        if (drops != logged_drops && now - last_drop_log >= kDropLogEvery) {
            if (logged_drops == 0) {
                Say(spool ? "the spool's bound (" + std::to_string(settings.spool_bytes) +
                                " bytes) is passed: dropping the oldest events (counted in "
                                "/metrics)"
                          : "the queue's bound (" + std::to_string(settings.queue_events) +
                                " messages, " + std::to_string(settings.queue_bytes) +
                                " bytes) is passed: dropping the oldest events (counted in "
                                "/metrics)");
            } else {
                Say("dropped " + std::to_string(drops - logged_drops) +
                    " more of the oldest events (" + std::to_string(drops) + " since the start)");
            }
            logged_drops = drops;
            last_drop_log = now;
        }
        std::string refused;
        {
            const std::lock_guard lock(inflight_mutex);
            // Taken out under the lock and logged after it, so a slow log does not hold up the
            // acknowledgements.
            refused.swap(refused_text);
        }
        if (!refused.empty() && refused != last_refused) {
            Say("the stream refused messages for good (" + refused +
                "): they are dropped and counted");
            last_refused = refused;
        }
    }

    void Shutdown() {
        // Open batches become messages first, and the next step puts them into the spool, so they
        // are kept even when no server can be reached.
        FlushOldBatches(true);
        if (spool) SpoolIntake();
        const auto deadline = Clock::now() + milliseconds(drain_ms);
        // A lost connection ends the drain early, and with a drain time of 0 the loop does not
        // run.
        while (nc != nullptr && connected && stream_ready && Clock::now() < deadline) {
            Feed();
            bool empty = false;
            {
                const std::lock_guard lock(inflight_mutex);
                empty = inflight.empty();
            }
            {
                const std::lock_guard lock(intake_mutex);
                empty = empty && intake.Count() == 0;
            }
            // Done only when nothing is in flight, queued or unsent in the spool. Otherwise the
            // short wait below leaves time for acknowledgements, which also wake it.
            if (empty && (!spool || spool->Unsent() == 0)) break;
            std::unique_lock lock(intake_mutex);
            wake.wait_for(lock, milliseconds(10));
        }
        {
            // No callback reaches this publisher from here on.
            const std::lock_guard lock(callbacks->mutex);
            callbacks->impl = nullptr;
        }
        // Closed after the callbacks have let go of the publisher, so this close is not counted as
        // a lost connection, and inflight no longer changes while it is added up below.
        if (nc != nullptr) natsConnection_Close(nc);
        std::uint64_t unsettled = 0;
        {
            const std::lock_guard lock(inflight_mutex);
            for (const auto& [id, flight] : inflight)
                unsettled += EventsIn(flight.record);
        }
        if (spool) {
            {
                const std::lock_guard lock(inflight_mutex);
                // The same mark as in Housekeeping, written a last time, so that the next start
                // does not send again what was acknowledged during the drain.
                spool->Acknowledge(unacked.empty() ? sent_end : *unacked.begin());
            }
            try {
                spool->Sync();
            } catch (const spool::SpoolError& error) {
                Say(error.what());
            }
            if (spool->Unacknowledged() > 0) {
                Say("stopped; " + std::to_string(spool->Unacknowledged()) +
                    " messages stay in the spool " + settings.spool_dir + " for the next start");
            }
        } else {
            // Without a spool, what is in flight and what is still queued both end with the
            // process, so both are counted as dropped at the stop.
            std::uint64_t lost = unsettled;
            {
                const std::lock_guard lock(intake_mutex);
                Record record;
                while (intake.Pop(record))
                    lost += EventsIn(record);
            }
            if (lost > 0) {
                dropped_stop += lost;
                Say("stopped with " + std::to_string(lost) +
                    " events not acknowledged by the stream (no --nats-spool to keep them)");
            }
        }
        // Drops leaves out dropped_stop, so it is added here for the final sum.
        const std::uint64_t drops = Drops() + dropped_stop.load();
        if (drops > 0) {
            Say("dropped " + std::to_string(drops) + " events since the start (queue " +
                std::to_string(dropped_queue.load()) + ", spool " +
                std::to_string(dropped_spool.load()) + ", refused " +
                std::to_string(dropped_refused.load()) + ", at stop " +
                std::to_string(dropped_stop.load()) + ")");
        }
        // The JetStream context was made from the connection and goes first.
        if (js != nullptr) jsCtx_Destroy(js);
        if (nc != nullptr) natsConnection_Destroy(nc);
        js = nullptr;
        nc = nullptr;
        connected = false;
    }

    void Stop(int drain) {
        // A second call, or the destructor after Stop, finds the thread already joined and does
        // nothing.
        if (!thread.joinable()) return;
        // Written before stopping is set. The network thread reads it only after it has seen
        // stopping, so a plain int is enough.
        drain_ms = drain;
        stopping = true;
        wake.notify_all();
        // Returns when Shutdown is through, so the counters are final afterwards.
        thread.join();
    }

    std::uint64_t Drops() const {
        return dropped_queue.load() + dropped_spool.load() + dropped_refused.load();
    }

    // Counts messages, not events, and leaves out those in flight.
    std::uint64_t Waiting() {
        std::uint64_t waiting = spool ? spool->Unsent() : 0;
        const std::lock_guard lock(intake_mutex);
        return waiting + intake.Count();
    }

    void Say(const std::string& line) const {
        // Called from the network thread and from the client's threads, possibly at the same time,
        // so the log function must allow that.
        if (log) log("nats: " + line);
    }

    void SayOnce(bool& said, const std::string& line) {
        if (!said) Say(line);
        // Never reset: later errors of the same sort stay out of the log until the process starts
        // again.
        said = true;
    }

    // Holds a full copy of the record, so a resend needs no second read from the spool.
    struct Flight {
        std::uint64_t index = 0;
        Record record;
    };

    // Must stay ahead of subjects and intake, whose initialisers read it.
    Settings settings;
    Subjects subjects;
    Log log;
    const std::uint64_t run;  // this process's start, in every message id
    std::unique_ptr<spool::Spool> spool;
    std::thread thread;
    std::atomic<bool> stopping{false};
    int drain_ms = 5000;

    // Shared with the producers, under intake_mutex.
    mutable std::mutex intake_mutex;
    std::condition_variable wake;
    spool::BoundedQueue<Record> intake;
    std::map<std::string, Batch> batches;

    // Shared with the client's acknowledgement thread, under inflight_mutex.
    std::mutex inflight_mutex;
    std::unordered_map<std::string, Flight> inflight;  // by message id
    // The indices of messages without a final answer. The set is ordered, so its first element is
    // the oldest one and gives the spool's mark.
    std::set<std::uint64_t> unacked;
    std::vector<std::string> retry;
    // The latest refusal only; Housekeeping takes it out for the log.
    std::string refused_text;

    Callbacks* callbacks;  // see NewCallbacks
    // nc and js are used by the network thread alone. The callbacks work with the connection they
    // are handed.
    natsConnection* nc = nullptr;
    jsCtx* js = nullptr;

    std::atomic<bool> connected{false};
    // Set when EnsureStream reports the stream ready. Nothing clears it, not even a lost
    // connection.
    std::atomic<bool> stream_ready{false};
    std::atomic<std::uint64_t> connects{0}, disconnects{0}, failures{0}, published{0},
        acknowledged{0};
    std::atomic<std::uint64_t> events_stored{0}, duplicates{0}, resent{0};
    // These three count events, not messages.
    std::atomic<std::uint64_t> dropped_queue{0}, dropped_spool{0}, dropped_refused{0};
    std::atomic<std::uint64_t> dropped_stop{0};
    std::atomic<std::uint64_t> spooled{0};

    // The network thread's own.
    std::string last_reason;
    std::string last_stream_line;
    std::string last_refused;
    std::uint64_t next_local = 0;
    // One past the index of the last message taken for sending, 0 before the first.
    std::uint64_t sent_end = 0;
    std::uint64_t logged_drops = 0;
    bool spool_error_said = false;
    bool async_error_said = false;
    Clock::time_point last_sync{}, last_drop_log{};
};

Publisher::Publisher(Settings settings, Log log)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(log))) {}

// Defined here because Impl is complete only in this file. It ends the thread through Impl's
// destructor.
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

Stats Publisher::Snapshot() const {
    Stats stats;
    // The counters are read one after another while the threads go on, so the numbers may not fit
    // together exactly. The two locks are taken in turn, never both at once.
    Impl& impl = *impl_;
    stats.connected = impl.connected;
    stats.stream_ready = impl.stream_ready;
    stats.connects = impl.connects;
    stats.disconnects = impl.disconnects;
    stats.failures = impl.failures;
    stats.published = impl.published;
    stats.acknowledged = impl.acknowledged;
    stats.events_stored = impl.events_stored;
    stats.duplicates = impl.duplicates;
    stats.resent = impl.resent;
    stats.dropped_queue = impl.dropped_queue;
    stats.dropped_spool = impl.dropped_spool;
    stats.dropped_refused = impl.dropped_refused;
    stats.dropped_stop = impl.dropped_stop;
    {
        const std::lock_guard lock(impl.intake_mutex);
        stats.queued = impl.intake.Count();
    }
    {
        const std::lock_guard lock(impl.inflight_mutex);
        stats.inflight = impl.inflight.size();
    }
    stats.spooled = impl.spooled;
    return stats;
}

}  // namespace velmora::gateway::nats
