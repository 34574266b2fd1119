/*
 * Answers JSON command requests that arrive as MQTT messages. Receive checks a request on the
 * caller's thread and either settles it there (a refusal or a repeated id) or queues it; Work
 * takes the queue in order on a thread of its own, calls the handler and passes the result to
 * Answer. Both threads share the queue, the remembered replies and the counter under mutex_, which
 * is never held while the handler or the reply callback runs.
 */
#include "gateway/mqtt/command_channel.h"

#include <nlohmann/json.hpp>

namespace velmora::gateway::mqtt {
namespace {

using nlohmann::json;
// More than the waiting and running requests together (32 + 1), so an entry is pushed out only
// once its request has run.
constexpr std::size_t kRememberedReplies = 256;

// Receive joins the id to the operation with a newline, so control characters must stay out. The
// length counts bytes, and bytes from 0x80 up pass, so UTF-8 text is accepted.
bool PlainId(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    for (const char c : id) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string Problem(int status, const std::string& title, const std::string& detail) {
    return json{{"type", "about:blank"}, {"title", title}, {"status", status}, {"detail", detail}}
        .dump();
}

// worker_ is the last member declared, so the mutex, the queue and the flag exist before Work
// starts on the new thread.
CommandChannel::CommandChannel(const Topics& topics, CommandHandler& handler, Reply reply)
    : topics_(topics), handler_(handler), reply_(std::move(reply)), worker_([this] { Work(); }) {}

CommandChannel::~CommandChannel() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for an operation that is already running; requests still queued are given up without
    // an answer.
    worker_.join();
}

std::uint64_t CommandChannel::Answered() const {
    const std::lock_guard lock(mutex_);
    return answered_;
}

void CommandChannel::Receive(const std::string& topic, const std::string& payload, bool retained) {
    const auto operation = topics_.CommandOperation(topic);
    if (!operation || retained) return;
    Request request;
    request.operation = *operation;
    request.reply_to = topics_.DefaultReply(*operation);
    // Checked before parsing, so this answer carries a null id and goes to the default reply
    // topic.
    if (payload.size() > kMaxCommandBytes) {
        Answer(request, 413,
               Problem(413, "Request too large",
                       "a command request may have at most " + std::to_string(kMaxCommandBytes) +
                           " bytes"));
        return;
    }
    const json envelope = json::parse(payload, nullptr, false);
    const auto refuse = [&](const std::string& detail) {
        Answer(request, 400, Problem(400, "Bad request", detail));
    };
    if (envelope.is_discarded() || !envelope.is_object()) {
        return refuse("the request is not a JSON object");
    }
    if (const auto id = envelope.find("id"); id != envelope.end()) {
        if (!id->is_string() || !PlainId(id->get<std::string>())) {
            return refuse("id: a string of 1-128 printable characters");
        }
        request.id = id->get<std::string>();
    } else {
        return refuse("id: missing; every request needs a correlation id");
    }
    // A refused reply_to leaves the default in place and the refusal goes there; once accepted,
    // later refusals follow the sender's topic.
    if (const auto to = envelope.find("reply_to"); to != envelope.end()) {
        if (!to->is_string() || !topics_.AllowedReply(to->get<std::string>())) {
            return refuse("reply_to: a topic below " + topics_.DefaultReply("") +
                          " without wildcards");
        }
        request.reply_to = to->get<std::string>();
    }
    if (const auto body = envelope.find("body"); body != envelope.end()) {
        if (!body->is_object()) return refuse("body: must be a JSON object");
        request.body = body->dump();
    } else {
        request.body = "{}";
    }
    for (const auto& [key, value] : envelope.items()) {
        if (key != "id" && key != "reply_to" && key != "body") {
            return refuse(key + ": unknown field (a request has id, reply_to and body)");
        }
    }

    std::unique_lock lock(mutex_);
    // The same id under two operations makes two keys, so neither request is taken for a repeat of
    // the other.
    const std::string key = request.operation + "\n" + request.id;
    if (const auto seen = replies_.find(key); seen != replies_.end()) {
        // A redelivery: the first answer again (none yet while it still runs).
        const std::string again = seen->second;
        lock.unlock();
        if (!again.empty()) reply_(request.reply_to, again);
        return;
    }
    if (pending_.size() >= kMaxPendingCommands) {
        lock.unlock();
        // Refused before it is remembered, so the same id can be sent again later and still run.
        Answer(request, 503,
               Problem(503, "Busy", "too many command requests waiting; try again shortly"));
        return;
    }
    // Entered under the same lock as the search above: a repeat that comes before the answer finds
    // the empty string and does not run.
    replies_[key] = "";
    reply_order_.push_back(key);
    while (reply_order_.size() > kRememberedReplies) {
        replies_.erase(reply_order_.front());
        reply_order_.pop_front();
    }
    pending_.push_back(std::move(request));
    lock.unlock();
    wake_.notify_one();
}

void CommandChannel::Answer(const Request& request, int status, const std::string& body_json) {
    json body = json::parse(body_json, nullptr, false);
    if (body.is_discarded()) {
        status = 500;
        body = json::parse(Problem(500, "Internal error", "the operation gave no JSON answer"));
    }
    json reply{{"id", request.id.empty() ? json(nullptr) : json(request.id)},
               {"operation", request.operation},
               {"status", status},
               {"body", body}};
    std::string payload = reply.dump();
    {
        // Stored before it is sent, so a repeat can be answered from memory. An entry already
        // pushed out is not created again, which keeps replies_ in step with reply_order_.
        const std::lock_guard lock(mutex_);
        ++answered_;
        if (!request.id.empty()) {
            const auto seen = replies_.find(request.operation + "\n" + request.id);
            if (seen != replies_.end()) seen->second = payload;
        }
    }
    reply_(request.reply_to, std::move(payload));
}

void CommandChannel::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) return;
        Request request = std::move(pending_.front());
        pending_.pop_front();
        // Released while the handler runs, so Receive can go on queueing and refusing requests.
        lock.unlock();
        CommandReply result;
        // An exception that left the thread's function would end the whole process.
        try {
            result = handler_.Run(request.operation, request.body);
        } catch (const std::exception& error) {
            result = {500, Problem(500, "Internal error", error.what())};
        }
        Answer(request, result.status, result.json);
        lock.lock();
    }
}

}  // namespace velmora::gateway::mqtt
