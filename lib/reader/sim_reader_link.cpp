// The simulated reader in-process: requests go straight to it, its answer chunks come back
// at the times their delays say, on the calling thread (no thread of its own).
#include <algorithm>
#include <cstring>
#include <deque>
#include <thread>

#include "reader/reader_link.h"
#include "reader/sim_options.h"
#include "sim/reader_link.h"

namespace velmora::reader {
namespace {

class SimReaderLink final : public ReaderLink {
  public:
    explicit SimReaderLink(std::shared_ptr<sim::SimulatedReader> reader)
        : reader_(reader), link_(std::move(reader)) {}

    std::unique_ptr<ReaderLink> Reopen() override {
        return std::make_unique<SimReaderLink>(reader_);
    }

    LinkKind type() const noexcept override { return LinkKind::Sim; }

    int Send(const std::uint8_t* bytes, std::uint32_t count) noexcept override {
        if (closed_) {
            MarkLost();
            return 0x30;
        }
        const sim::TimePoint now = sim::Clock::now();
        pending_.clear();
        Queue(link_.Receive(sim::ByteView(bytes, count), now), now);
        Queue(link_.EndOfMessage(now), now);
        return 0;
    }

    long ReadChunk(std::uint8_t* bytes, std::size_t max,
                   std::uint32_t maxWaitMs) noexcept override {
        sim::TimePoint now = sim::Clock::now();
        Queue(link_.Tick(now), now);
        if (pending_.empty() || pending_.front().due > now) {
            sim::TimePoint until = now + sim::Milliseconds(maxWaitMs);
            if (!pending_.empty()) until = std::min(until, pending_.front().due);
            std::this_thread::sleep_until(until);
            now = sim::Clock::now();
            Queue(link_.Tick(now), now);
        }
        if (pending_.empty() || pending_.front().due > now) {
            if (closed_) MarkLost();
            return closed_ ? -1 : 0;
        }
        Pending& head = pending_.front();
        const std::size_t take = std::min(max, head.bytes.size() - head.offset);
        std::memcpy(bytes, head.bytes.data() + head.offset, take);
        head.offset += take;
        if (head.offset == head.bytes.size()) {
            if (head.closeAfter) closed_ = true;
            pending_.pop_front();
        }
        return static_cast<long>(take);
    }

  private:
    struct Pending {
        sim::TimePoint due;
        sim::Bytes bytes;
        std::size_t offset = 0;
        bool closeAfter = false;
    };

    void Queue(std::vector<sim::Reply>&& replies, sim::TimePoint now) {
        sim::TimePoint at = pending_.empty() ? now : std::max(now, pending_.back().due);
        for (sim::Reply& reply : replies) {
            for (sim::Chunk& chunk : reply.chunks) {
                at += chunk.delay;
                pending_.push_back({at, std::move(chunk.bytes)});
            }
            if (reply.close_connection) {
                if (pending_.empty()) {
                    closed_ = true;
                } else {
                    pending_.back().closeAfter = true;
                }
            }
        }
    }

    std::shared_ptr<sim::SimulatedReader> reader_;
    sim::ReaderLink link_;
    std::deque<Pending> pending_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<ReaderLink> OpenSimLink(const ReaderUri& uri, velmora_error_detail* detail) {
    std::string message;
    std::shared_ptr<sim::SimulatedReader> reader =
        BuildSimReader(uri.simKeys, uri.address, &message);
    if (reader == nullptr) {
        DescribeKind(VELMORA_ERROR_URI, message.c_str(), detail);
        return nullptr;
    }
    return std::make_unique<SimReaderLink>(std::move(reader));
}

}  // namespace velmora::reader
