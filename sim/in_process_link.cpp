/*
 * Drives a reader link on a virtual clock, which stands still during Send and Exchange and moves
 * only in Advance. Each call folds the replies it collects, in order, into one Reply for the
 * caller.
 */
#include "sim/in_process_link.h"

#include <algorithm>

namespace velmora::sim {
namespace {
void Merge(Reply& into, std::vector<Reply>&& replies) {
    for (Reply& reply : replies) {
        for (Chunk& chunk : reply.chunks)
            into.chunks.push_back(std::move(chunk));
        // Both flags stay set once one reply has set them, whereas for the baud index below the
        // last reply that carries one wins.
        into.close_connection = into.close_connection || reply.close_connection;
        into.stall_send = into.stall_send || reply.stall_send;
        if (reply.baud_index) into.baud_index = reply.baud_index;
    }
}
}  // namespace

InProcessLink::InProcessLink(std::shared_ptr<SimulatedReader> reader)
    : link_(std::move(reader)), now_(Clock::now()) {}

Reply InProcessLink::Send(ByteView bytes) {
    Reply reply;
    Merge(reply, link_.Receive(bytes, now_));
    return reply;
}

Reply InProcessLink::Exchange(ByteView bytes) {
    Reply reply = Send(bytes);
    Merge(reply, link_.EndOfMessage(now_));
    return reply;
}

Reply InProcessLink::Advance(Milliseconds elapsed) {
    Reply reply;
    const TimePoint end = now_ + elapsed;
    while (true) {
        Merge(reply, link_.Tick(now_));
        // Testing after the tick means the end instant is ticked too, and a zero advance still
        // ticks once.
        if (now_ >= end) break;
        const TimePoint wake = link_.NextWake(now_);
        // A wake time that is not in the future would stall the loop, so time then moves by 1 ms.
        now_ = std::min(end, wake > now_ ? wake : now_ + Milliseconds(1));
    }
    return reply;
}

Bytes InProcessLink::Joined(const Reply& reply) {
    Bytes bytes;
    for (const Chunk& chunk : reply.chunks) {
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return bytes;
}

}  // namespace velmora::sim
