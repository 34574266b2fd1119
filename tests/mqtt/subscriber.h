// A plain MQTT client for the tests (libmosquitto, its own network thread): subscribes, keeps
// every message it receives, reconnects by itself, and publishes requests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace velmora::gateway::mqtt::test {

struct Message {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class Subscriber {
  public:
    // session: a persistent session (clean_session false) under this client id, so messages
    // published while this client is away (a broker restart) are kept for it.
    Subscriber(int port, const std::string& filter, const std::string& session = "");
    ~Subscriber();

    // True when pred holds over the messages within the time.
    bool WaitFor(const std::function<bool(const std::vector<Message>&)>& pred,
                 std::chrono::milliseconds within = std::chrono::seconds(10));
    std::vector<Message> Messages() const;
    std::vector<Message> On(const std::string& topic) const;  // those of one topic
    void Publish(const std::string& topic, const std::string& payload, bool retain = false);

  private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const ::mosquitto_message* message);
    mosquitto* client_;
    std::string filter_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    bool subscribed_ = false;
};

}  // namespace velmora::gateway::mqtt::test
