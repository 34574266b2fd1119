// The LLRP reader endpoint: one client connection at a time, in front of one reader. It
// takes the client's bytes, answers every request (with the request's message id), runs
// the ROSpecs and AccessSpecs on the reader one inventory round at a time, and queues
// reports, events and keepalives. It does no I/O of its own: the server (server.h) feeds it
// and sends what it queues, so that the tests can drive it with a fake clock and reader.
//
// What persists across connections: the reader configuration, the ROSpecs and the
// AccessSpecs. What does not: a ROSpec that runs when the client goes stops, and its
// unsent reports are dropped (no one is there to read them).
#pragma once

#include <deque>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "codecs/llrp/codec.h"
#include "codecs/llrp/framer.h"
#include "llrp/access_spec.h"
#include "llrp/reader_config.h"
#include "llrp/report_buffer.h"
#include "llrp/rospec.h"

namespace velmora::llrp {

class Endpoint {
  public:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr std::size_t kMaxHeld = 1000;        // events and reports held for a client
    static constexpr std::uint64_t kRetryAfterMs = 100;  // after a failed inventory round
    // A client holds the one client slot: one that sends no message after connecting, or
    // part of a message and not the rest, gives it up after these.
    static constexpr std::uint64_t kFirstMessageMs = 30000;
    static constexpr std::uint64_t kWholeMessageMs = 10000;
    // Messages waiting for the client's socket past which reports are not made: the tags wait
    // in the report buffer (kept per tag, bounded) until the client has taken what is queued.
    static constexpr std::size_t kMaxBacklog = 64;
    // The report buffer's fill, in percent, that a ReportBufferLevelWarningEvent tells.
    static constexpr std::size_t kBufferWarningPercent = 90;

    Endpoint(ReaderPort& reader, Clock& clock);

    // A client connected: the connection event is queued.
    void Open();
    // The client is gone: a running ROSpec stops, queued messages are dropped.
    void Close();
    // Bytes from the client.
    void Receive(std::span<const std::uint8_t> bytes);
    // How many messages given out by TakeOutput still wait for the client's socket.
    void SetBacklog(std::size_t messages) { backlog_ = messages; }
    // Does what is due now: keepalives, periodic starts, and one inventory round when a
    // ROSpec runs.
    void Work();
    // Milliseconds until Work has something to do, at most `most` (0 while a ROSpec runs).
    std::uint64_t WaitMs(std::uint64_t most) const;
    // The messages to send, each one whole, in order.
    std::vector<Bytes> TakeOutput();
    // True once the connection is to end (after CLOSE_CONNECTION's answer, or when the
    // client's stream cannot be read): send what is queued, then close.
    bool closing() const { return closing_; }
    // Why the client is to be dropped now for holding the slot without sending (no message
    // within kFirstMessageMs of connecting, or a message begun and not ended within
    // kWholeMessageMs); empty while it keeps its deadlines.
    std::string Overdue() const;
    bool running() const { return run_.has_value(); }

    // The message that turns away a client that connects while another is served.
    static Bytes Refusal(Clock& clock);

    const ReaderFacts& facts() const { return facts_; }
    const ReaderConfig& config() const { return config_; }

  private:
    struct Run {
        std::uint32_t id = 0;
        std::size_t aispec = 0;
        std::uint64_t started_ms = 0;
        std::uint64_t aispec_started_ms = 0;
        std::uint64_t last_new_ms = 0;
        std::uint32_t rounds = 0;
        std::size_t antenna_cursor = 0;
        std::set<Bytes> seen;  // EPCs seen in this AISpec
    };

    void Handle(std::span<const std::uint8_t> message);
    void Dispatch(const Element& request, std::uint32_t id);
    void Respond(const Element& message, std::uint32_t id);
    void Answer(std::uint16_t type, std::uint32_t id, Element status);
    void Send(const Element& message, std::uint32_t id);
    void Notify(const Element& message);  // events and reports: held while the client asks
    void Event(Element what);

    // ROSpecs.
    ROSpecPlan* FindROSpec(std::uint32_t id);
    Element AddROSpec(const Element& request);
    Element ForROSpecs(std::uint32_t id, void (Endpoint::*action)(ROSpecPlan&));
    void Enable(ROSpecPlan& plan);
    void Disable(ROSpecPlan& plan);
    Element StartROSpec(std::uint32_t id);
    Element StopROSpec(std::uint32_t id);
    Element DeleteROSpec(std::uint32_t id);
    void Start(ROSpecPlan& plan);
    void End();
    void StartNextPending();
    void Round();
    bool AISpecDone(const AISpecPlan& aispec, std::uint64_t now) const;
    void Access(const TagRead& tag, const SeenIn& where, const Element& selector);
    const Element& ReportSpecOf(const ROSpecPlan& plan) const;
    void Report(std::optional<std::uint32_t> id = std::nullopt);
    // A report the triggers ask for: now, or once the client has taken the backlog.
    void ReportWhenTaken();
    // The report buffer's warning and overflow events, once each until it is reported.
    void WatchBufferLevel();

    // AccessSpecs.
    Element AddAccessSpec(const Element& request);
    enum class AccessAction { Enable, Disable, Delete };
    Element ForAccessSpecs(std::uint32_t id, AccessAction action);

    ReaderPort& reader_;
    Clock& clock_;
    ReaderFacts facts_;
    ReaderConfig config_;
    Framer framer_;
    std::vector<Bytes> out_;
    std::deque<Bytes> held_;
    bool holding_ = false;
    bool closing_ = false;
    bool open_ = false;
    std::uint64_t opened_ms_ = 0;
    bool heard_ = false;                     // a whole message came since the connection opened
    std::optional<std::uint64_t> begun_ms_;  // when the first byte of the message at hand came
    std::uint32_t next_id_ = 1;
    std::size_t answer_at_ = 0;  // where in out_ the answer to the request at hand goes
    std::optional<std::uint64_t> next_keepalive_ms_;
    std::uint64_t retry_after_ms_ = 0;

    std::vector<ROSpecPlan> rospecs_;                                // in the order they were added
    std::vector<std::pair<std::uint32_t, std::uint64_t>> schedule_;  // periodic starts: id, when
    std::deque<std::uint32_t> pending_;                              // started while another ran
    std::optional<Run> run_;
    std::vector<AccessSpecPlan> access_;
    ReportBuffer buffer_;
    std::size_t backlog_ = 0;
    bool report_due_ = false;
    bool level_warned_ = false;
    std::size_t dropped_before_ = 0;  // buffer_.dropped() when it was last reported
    bool overflow_told_ = false;
};

}  // namespace velmora::llrp
