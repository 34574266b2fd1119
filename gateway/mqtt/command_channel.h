// Requests on <prefix>/<gateway>/cmd/<operation>, answered on a reply topic:
//   request  {"id": "<correlation id>", "reply_to": "<prefix>/<gateway>/reply/...", "body": {...}}
//   reply    {"id": ..., "operation": ..., "status": 200, "body": {...}}
// "reply_to" is optional (default <prefix>/<gateway>/reply/<operation>) and must stay below the
// gateway's reply level, so a request can never make the gateway publish anywhere else; "body"
// is optional (default {}). Requests are checked here (size, JSON, fields) and then run one at
// a time by the CommandHandler on a thread of their own, so a slow tag operation never holds up
// the events. A request repeated with the same id (a QoS 1 redelivery) gets the first reply
// again and does not run twice. Retained requests are ignored: a stale one would run again at
// every connection.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "gateway/mqtt/command_handler.h"
#include "gateway/mqtt/topics.h"

namespace velmora::gateway::mqtt {

inline constexpr std::size_t kMaxCommandBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxPendingCommands = 32;

class CommandChannel {
  public:
    // reply(topic, payload) is called on the command thread; it must not block.
    using Reply = std::function<void(std::string topic, std::string payload)>;

    CommandChannel(const Topics& topics, CommandHandler& handler, Reply reply);
    ~CommandChannel();

    // A message that arrived on the command topics (any thread; does not block).
    void Receive(const std::string& topic, const std::string& payload, bool retained);

    std::uint64_t Answered() const;

  private:
    struct Request {
        std::string id;
        std::string operation;
        std::string reply_to;
        std::string body;
    };
    void Answer(const Request& request, int status, const std::string& body_json);
    void Work();

    const Topics& topics_;
    CommandHandler& handler_;
    Reply reply_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> pending_;
    std::unordered_map<std::string, std::string> replies_;  // id -> reply payload ("" = running)
    std::deque<std::string> reply_order_;
    std::uint64_t answered_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

// A problem object (RFC 9457) as the HTTP API answers errors.
std::string Problem(int status, const std::string& title, const std::string& detail);

}  // namespace velmora::gateway::mqtt
