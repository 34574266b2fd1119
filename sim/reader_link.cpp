/*
 * Feeds arriving bytes to this link's own parser and hands each completed request to the shared
 * reader, collecting the replies in request order. Tick also runs the active-mode rounds, at the
 * times NextWake reports.
 */
#include "sim/reader_link.h"

#include <algorithm>

namespace velmora::sim {

ReaderLink::ReaderLink(std::shared_ptr<SimulatedReader> reader) : reader_(std::move(reader)) {}

std::vector<Reply> ReaderLink::Drain(TimePoint now) {
    std::vector<Reply> replies;
    while (auto request = parser_.Next(now)) {
        if (auto reply = reader_->Handle(*request, now)) replies.push_back(std::move(*reply));
    }
    return replies;
}

std::vector<Reply> ReaderLink::Receive(ByteView bytes, TimePoint now) {
    parser_.Feed(bytes, now);
    return Drain(now);
}

std::vector<Reply> ReaderLink::EndOfMessage(TimePoint now) {
    parser_.EndOfMessage();
    return Drain(now);
}

std::vector<Reply> ReaderLink::Tick(TimePoint now) {
    std::vector<Reply> replies = Drain(now);
    // Forgetting the schedule makes a later start of active mode wait a full interval first.
    if (!reader_->ActiveModeRunning()) {
        next_round_.reset();
        return replies;
    }
    const Milliseconds interval = reader_->ActiveInterval();
    if (!next_round_) next_round_ = now + interval;
    if (now >= *next_round_) {
        Microseconds busy{0};
        Reply round = reader_->ActiveRound(now, &busy);
        if (!round.chunks.empty()) replies.push_back(std::move(round));
        // The next round starts an interval after this one has ended.
        *next_round_ += interval + std::chrono::duration_cast<Clock::duration>(busy);
        // A late Tick runs one round, not the missed ones: with a 1 s interval and a short round
        // due at 5 s but called at 9 s, the next is at 10 s.
        if (*next_round_ <= now) next_round_ = now + interval;
    }
    return replies;
}

TimePoint ReaderLink::NextWake(TimePoint now) {
    // The cap matters when active mode has just been switched on, as next_round_ is set only by
    // Tick.
    TimePoint wake = now + kMaxSleep;
    if (auto deadline = parser_.Deadline()) wake = std::min(wake, *deadline);
    if (next_round_) wake = std::min(wake, *next_round_);
    return std::max(wake, now);
}

}  // namespace velmora::sim
