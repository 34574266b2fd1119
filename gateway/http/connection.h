// One client connection, driven by the I/O thread: it reads requests under the deadline of
// Limits, hands each to the worker pool, writes the answer, and keeps an event stream
// going without a thread of its own. Between requests it is idle and may be closed to make
// room (the idle connections of a server are bounded).
#pragma once

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "gateway/http/limits.h"
#include "gateway/http/request_reader.h"
#include "gateway/http/response_writer.h"
#include "gateway/http/worker_pool.h"

namespace velmora::gateway::http {

class Connection;

// What the connections of one server share; touched on the I/O thread only.
struct Hub {
    boost::asio::io_context& io;
    const Limits& limits;
    WorkerPool& workers;
    std::function<Response(Request&)> handle;                        // never throws
    std::function<Response(int status, const std::string&)> refuse;  // a problem answer
    std::map<Connection*, std::weak_ptr<Connection>> open;
    std::map<std::string, std::size_t> per_client;
    std::list<std::weak_ptr<Connection>> idle;  // oldest first
};

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(boost::asio::ip::tcp::socket socket, Hub& hub, std::string client);
    void Start();
    void Close();
    const std::string& client() const { return client_; }

  private:
    enum class Phase { Reading, Handling, Writing, Streaming, Closing, Closed };
    using Duration = std::chrono::milliseconds;

    void ReadMore();
    void OnRead(const boost::system::error_code& error, std::size_t size);
    void Advance(RequestReader::State state);
    void Answer(Request request);
    void OnAnswer(const Response& response);
    void Next();
    void Write(std::string bytes, bool timed, std::function<void()> then);
    void StartStream();
    void PollStream();
    void WakeStream();
    void WatchHangUp();
    void CloseAfterWrite();
    void Drain();
    void BecomeIdle();
    void LeaveIdle();
    void Arm(Duration duration);
    void Disarm();

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer deadline_;
    boost::asio::steady_timer poll_;
    Hub& hub_;
    std::string client_;
    RequestReader reader_;
    std::array<char, 8192> buffer_{};
    Phase phase_ = Phase::Reading;
    Framing framing_;
    std::shared_ptr<StreamBody> stream_;
    // Set while the stream waits for news: the first wake-up then posts a poll to the I/O
    // thread, and the others (until the next wait) cost nothing.
    std::shared_ptr<std::atomic<bool>> stream_wake_armed_;
    bool stream_waiting_ = false;  // no piece is being written; a poll is due on news
    bool idle_ = false;
    std::list<std::weak_ptr<Connection>>::iterator idle_position_;
    unsigned deadline_generation_ = 0;
};

}  // namespace velmora::gateway::http
