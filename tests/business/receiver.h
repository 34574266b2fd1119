// A small HTTP receiver of the test's own on a loopback port: it keeps every POST (path,
// headers, body) and answers 200, or what the test says; it can go down and come back on the
// same port (a receiver that is away for a while).
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::gateway::business::test {

struct Received {
    std::string path;
    httplib::Headers headers;
    std::string body;
};

class Receiver {
  public:
    Receiver() { Up(); }
    ~Receiver() { Down(); }

    // Starts serving (on the same port as before, after Down).
    void Up() {
        server_ = std::make_unique<httplib::Server>();
        server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const std::lock_guard lock(mutex_);
            received_.push_back({request.path, request.headers, request.body});
            response.status = status_;
            response.set_content("{}", "application/json");
        });
        if (port_ == 0) {
            port_ = server_->bind_to_any_port("127.0.0.1");
        } else {
            // The port was ours a moment ago; the OS may take a little to give it back.
            for (int i = 0; i < 100 && !server_->bind_to_port("127.0.0.1", port_); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void Down() {
        if (!server_) return;
        server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }
    void AnswerWith(int status) {
        const std::lock_guard lock(mutex_);
        status_ = status;
    }
    int port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<Received> All() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }
    // Waits (up to limit_ms) until `done` holds for what was received.
    bool WaitFor(const std::function<bool(const std::vector<Received>&)>& done,
                 int limit_ms) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (std::chrono::steady_clock::now() < until) {
            if (done(All())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done(All());
    }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    int status_ = 200;
};

}  // namespace velmora::gateway::business::test
