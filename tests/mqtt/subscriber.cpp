/*
 * Runs a libmosquitto client on the library's own network thread and collects what arrives, so
 * that a test thread can wait on it. The constructor connects and blocks for up to five seconds
 * until the subscription is acknowledged. From then on the callbacks append messages and signal
 * changed_, which wakes WaitFor. The messages and the subscribed flag are shared by both threads
 * and touched only under mutex_.
 */
#include "tests/mqtt/subscriber.h"

#include <gtest/gtest.h>
#include <mosquitto.h>

namespace velmora::gateway::mqtt::test {

Subscriber::Subscriber(int port, const std::string& filter, const std::string& session)
    : filter_(filter) {
    mosquitto_lib_init();
    // Without a session name the library makes up a client id, which it allows only for a clean
    // session, so both arguments depend on the same test.
    client_ = mosquitto_new(session.empty() ? nullptr : session.c_str(), session.empty(), this);
    mosquitto_connect_callback_set(client_, &Subscriber::OnConnect);
    mosquitto_message_callback_set(client_, &Subscriber::OnMessage);
    // Ready once the broker has acknowledged the subscription, so nothing published after the
    // constructor returns can pass this client by.
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
        auto* subscriber = static_cast<Subscriber*>(self);
        const std::lock_guard lock(subscriber->mutex_);
        subscriber->subscribed_ = true;
        subscriber->changed_.notify_all();
    });
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    EXPECT_EQ(mosquitto_connect(client_, "127.0.0.1", port, 30), MOSQ_ERR_SUCCESS);
    mosquitto_loop_start(client_);
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(5), [this] { return subscribed_; }))
        << "the test subscriber did not connect";
}

Subscriber::~Subscriber() {
    // The network thread must have ended before the client and the members its callbacks use go
    // away.
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
}

// Subscribing here and not once in the constructor renews the subscription after each reconnect,
// since a broker forgets that of a clean session. On a refused connection nothing is subscribed
// and the constructor's wait runs out.
void Subscriber::OnConnect(mosquitto* client, void* self, int rc) {
    auto* subscriber = static_cast<Subscriber*>(self);
    if (rc != 0) return;
    mosquitto_subscribe(client, nullptr, subscriber->filter_.c_str(), 1);
}

void Subscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* subscriber = static_cast<Subscriber*>(self);
    const std::lock_guard lock(subscriber->mutex_);
    // The library frees the message after the callback, so it is copied. The payload has no
    // terminating zero, hence the explicit length.
    subscriber->messages_.push_back({message->topic,
                                     std::string(static_cast<const char*>(message->payload),
                                                 static_cast<std::size_t>(message->payloadlen)),
                                     message->retain});
    subscriber->changed_.notify_all();
}

bool Subscriber::WaitFor(const std::function<bool(const std::vector<Message>&)>& pred,
                         std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    // pred runs with mutex_ held, so it must not call Messages() or On(), which would lock it
    // again. It is tested before the first wait, so messages already here count.
    return changed_.wait_for(lock, within, [&] { return pred(messages_); });
}

std::vector<Message> Subscriber::Messages() const {
    const std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<Message> Subscriber::On(const std::string& topic) const {
    std::vector<Message> found;
    const std::lock_guard lock(mutex_);
    for (const auto& message : messages_) {
        if (message.topic == topic) found.push_back(message);
    }
    return found;
}

void Subscriber::Publish(const std::string& topic, const std::string& payload, bool retain) {
    // Success means the client accepted the message, not that the broker has it. A failed ASSERT
    // leaves only this function, and the calling test runs on.
    ASSERT_EQ(mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                payload.data(), 1, retain),
              MOSQ_ERR_SUCCESS);
}

}  // namespace velmora::gateway::mqtt::test
