/*
 * Serves one client socket: bytes read go to reader_, a complete request goes to a worker, and its
 * answer is posted back to the I/O thread and written. After that the connection takes the next
 * request, streams, or closes. phase_ names the current stage, and handlers that finish late check
 * it before acting. A single deadline timer serves request, write, idle and closing limits in
 * turn. Pending operations hold a shared pointer to the connection, so a shared_ptr must own it
 * before Start.
 */
#include "gateway/http/connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace velmora::gateway::http {

namespace asio = boost::asio;
using boost::system::error_code;

Connection::Connection(asio::ip::tcp::socket socket, Hub& hub, std::string client)
    : socket_(std::move(socket)),
      deadline_(hub.io),
      poll_(hub.io),
      hub_(hub),
      client_(std::move(client)),
      reader_(hub.limits) {}

void Connection::Start() {
    error_code ignored;
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    Arm(hub_.limits.request_deadline);  // the first request must come whole in time too
    ReadMore();
}

void Connection::Arm(Duration duration) {
    // Cancelling cannot recall a handler that has expired and is already queued. The number does:
    // if the timer was armed as 5 and Disarm has since made it 6, the late handler sees the
    // mismatch and leaves the connection open.
    const unsigned generation = ++deadline_generation_;
    deadline_.expires_after(duration);
    deadline_.async_wait([self = shared_from_this(), generation](const error_code& error) {
        if (!error && generation == self->deadline_generation_) self->Close();
    });
}

void Connection::Disarm() {
    ++deadline_generation_;
    deadline_.cancel();
}

void Connection::ReadMore() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const error_code& error, std::size_t size) {
                                self->OnRead(error, size);
                            });
}

void Connection::OnRead(const error_code& error, std::size_t size) {
    if (phase_ == Phase::Closed) return;
    if (error) {
        Close();
        return;
    }
    if (idle_) {
        LeaveIdle();
        Arm(hub_.limits.request_deadline);  // a new request begins with this byte
    }
    Advance(reader_.Feed(std::string_view(buffer_.data(), size)));
}

void Connection::Advance(RequestReader::State state) {
    switch (state) {
        case RequestReader::State::NeedMore:
            ReadMore();
            return;
        case RequestReader::State::Continue:
            // Untimed, because Arm would replace the request deadline, which must go on running
            // while the body arrives. The empty Feed then lets the reader go on with what it
            // already holds.
            Write(ContinueBytes(), false, [this] { Advance(reader_.Feed({})); });
            return;
        case RequestReader::State::Complete:
            Answer(reader_.Take());
            return;
        case RequestReader::State::Failed:
            Disarm();
            phase_ = Phase::Writing;
            // A refused request ends the connection: keep-alive is off, since where the next
            // request would begin is not known.
            framing_ = {reader_.version() == 10 ? 10 : 11, false, false};
            Write(ResponseBytes(hub_.refuse(reader_.failure().status, reader_.failure().detail),
                                framing_),
                  true, [this] { CloseAfterWrite(); });
            return;
    }
}

void Connection::Answer(Request request) {
    Disarm();
    phase_ = Phase::Handling;
    framing_ = {reader_.version() == 10 ? 10 : 11, reader_.keep_alive(), request.method == "HEAD"};
    request.remote_addr = client_;
    // The handler may block, so it runs on a worker. Only the post back to hub_.io touches phase_
    // and the socket again; an exception becomes a 500 answer, so the connection is not left in
    // Handling.
    hub_.workers.Run([self = shared_from_this(), request = std::move(request)]() mutable {
        Response response;
        try {
            response = self->hub_.handle(request);
        } catch (...) {
            response = self->hub_.refuse(500, "the gateway failed to answer");
        }
        asio::post(self->hub_.io,
                   [self, response = std::move(response)] { self->OnAnswer(response); });
    });
}

void Connection::OnAnswer(const Response& response) {
    if (phase_ != Phase::Handling) return;  // closed meanwhile
    if (response.stream) {
        phase_ = Phase::Streaming;
        // HTTP/1.0 has no chunked encoding, so there the close marks the end of the stream; this
        // must be set before the head is built.
        if (framing_.version == 10) framing_.keep_alive = false;
        stream_ = response.stream;
        Write(ResponseBytes(response, framing_), true, [this] { StartStream(); });
        return;
    }
    phase_ = Phase::Writing;
    Write(ResponseBytes(response, framing_), true, [this] {
        if (!framing_.keep_alive) {
            CloseAfterWrite();
            return;
        }
        Next();
    });
}

// After an answer on a kept connection: a request already buffered, or wait for one.
void Connection::Next() {
    phase_ = Phase::Reading;
    // A client may send its next request before this answer is out. Those bytes are already in the
    // reader, so waiting on the socket for them could last until the deadline.
    if (reader_.Started()) {
        Arm(hub_.limits.request_deadline);
        Advance(reader_.Feed({}));
        return;
    }
    Arm(hub_.limits.idle_timeout);
    BecomeIdle();
    ReadMore();
}

void Connection::Write(std::string bytes, bool timed, std::function<void()> then) {
    if (phase_ == Phase::Closed) return;
    if (timed) Arm(hub_.limits.write_timeout);
    // async_write does not copy the bytes, so the handler owns them until it is done. It also
    // holds self, which is why the callers' lambdas can capture a plain this.
    auto data = std::make_shared<std::string>(std::move(bytes));
    asio::async_write(socket_, asio::buffer(*data),
                      [self = shared_from_this(), data, timed, then = std::move(then)](
                          const error_code& error, std::size_t) {
                          if (self->phase_ == Phase::Closed) return;
                          if (error) {
                              self->Close();
                              return;
                          }
                          // Before then(), which may arm the timer for the next stage; disarming
                          // afterwards would cancel that.
                          if (timed) self->Disarm();
                          then();
                      });
}

// The stream's body wakes this connection on news, from whatever thread has it; the poll then
// runs here, on the I/O thread.
void Connection::StartStream() {
    stream_wake_armed_ = std::make_shared<std::atomic<bool>>(false);
    // The callback may outlive the connection, so it holds only a weak pointer and the shared
    // flag. exchange lets the first news through and stops the rest: 50 news items before the next
    // poll post one wake.
    stream_->WakeOnNews([armed = stream_wake_armed_, &io = hub_.io, self = weak_from_this()] {
        if (!armed->exchange(false)) return;
        asio::post(io, [self] {
            if (auto connection = self.lock()) connection->WakeStream();
        });
    });
    WatchHangUp();
    PollStream();
}

// Sends what is pending, a bounded piece at a time, and the next piece as soon as the client
// has taken this one; with nothing pending, waits for news (or the next look).
void Connection::PollStream() {
    if (phase_ != Phase::Streaming) return;
    stream_waiting_ = false;
    // Set before Poll, so news that arrives just after Poll has looked is not missed. Its wake is
    // posted and runs after this function, when stream_waiting_ is true.
    stream_wake_armed_->store(true);  // news from here on wakes the wait below
    std::string text;
    bool alive = false;
    try {
        alive = stream_->Poll(text, hub_.limits.stream_piece_bytes);
    } catch (...) {
        alive = false;
    }
    if (!alive) {
        Write(StreamChunk(text, framing_) + StreamEnd(framing_), true,
              [this] { CloseAfterWrite(); });
        return;
    }
    if (!text.empty()) {
        stream_wake_armed_->store(false);  // the poll after this write sees what comes
        Write(StreamChunk(text, framing_), true, [this] { PollStream(); });
        return;
    }
    stream_waiting_ = true;
    poll_.expires_after(hub_.limits.stream_poll);
    poll_.async_wait([self = shared_from_this()](const error_code& error) {
        // A wake that came first has cleared stream_waiting_, so a timer handler already queued
        // does not poll a second time.
        if (!error && self->stream_waiting_) self->PollStream();
    });
}

void Connection::WakeStream() {
    if (phase_ == Phase::Streaming && stream_waiting_) PollStream();
}

// A stream's client sends nothing more; reading tells when it has gone.
void Connection::WatchHangUp() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const error_code& error, std::size_t) {
                                if (self->phase_ != Phase::Streaming) return;
                                if (error) {
                                    self->Close();
                                    return;
                                }
                                self->WatchHangUp();
                            });
}

// Ends our side, then reads what the client still sends for a moment before closing, so
// that the close does not reset the connection and lose the answer on the client's side.
void Connection::CloseAfterWrite() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closing;
    stream_.reset();
    error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    // Bounds the drain, which a client that keeps sending would otherwise prolong without end.
    Arm(Duration(2000));
    Drain();
}

void Connection::Drain() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const error_code& error, std::size_t) {
                                if (self->phase_ != Phase::Closing) return;
                                if (error) {
                                    self->Close();
                                    return;
                                }
                                self->Drain();
                            });
}

void Connection::BecomeIdle() {
    if (idle_) return;
    idle_ = true;
    idle_position_ = hub_.idle.insert(hub_.idle.end(), weak_from_this());
    // New entries go to the back, so the front has been idle longest: with a limit of 100, the
    // 101st idle connection closes it.
    if (hub_.idle.size() > hub_.limits.max_idle_connections) {
        if (auto oldest = hub_.idle.front().lock()) oldest->Close();
    }
}

void Connection::LeaveIdle() {
    if (!idle_) return;
    idle_ = false;
    hub_.idle.erase(idle_position_);
}

// The phase check makes the clean-up run once, so the client's count drops by one per connection,
// and its entry goes at zero. Closing the socket ends pending operations; their handlers still
// run, find Closed and return.
void Connection::Close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    LeaveIdle();
    Disarm();
    poll_.cancel();
    stream_.reset();
    error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    hub_.open.erase(this);
    const auto count = hub_.per_client.find(client_);
    if (count != hub_.per_client.end() && --count->second == 0) hub_.per_client.erase(count);
}

}  // namespace velmora::gateway::http
