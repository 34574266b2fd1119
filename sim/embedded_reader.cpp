#include "sim/embedded_reader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <thread>

#include "sim/reader_factory.h"
#include "sim/reader_link.h"
#include "sim/sim_config.h"

namespace velmora::sim {

struct EmbeddedReader::Connection {
    explicit Connection(std::shared_ptr<SimulatedReader> shared)
        : reader(shared), link(std::move(shared)) {}

    struct Pending {
        TimePoint due;
        Bytes bytes;
        std::size_t offset = 0;
        bool close_after = false;
    };

    // The answers' chunks, each due after the one before it.
    void Queue(std::vector<Reply>&& replies, TimePoint now) {
        TimePoint at = pending.empty() ? now : std::max(now, pending.back().due);
        for (Reply& reply : replies) {
            for (Chunk& chunk : reply.chunks) {
                at += chunk.delay;
                pending.push_back({at, std::move(chunk.bytes)});
            }
            if (reply.close_connection) {
                if (pending.empty()) {
                    closed = true;
                } else {
                    pending.back().close_after = true;
                }
            }
        }
    }

    bool Due(TimePoint now) const { return !pending.empty() && pending.front().due <= now; }

    std::shared_ptr<SimulatedReader> reader;
    ReaderLink link;
    std::deque<Pending> pending;
    bool closed = false;
};

EmbeddedReader::EmbeddedReader(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

EmbeddedReader::~EmbeddedReader() = default;

std::unique_ptr<EmbeddedReader> EmbeddedReader::Build(const Keys& keys,
                                                      const std::string& sample_tags_json,
                                                      std::string* error) {
    SimConfig config;
    for (const auto& [key, value] : keys) {
        if (!SetSimOption(config, key, value, error)) return nullptr;
    }
    std::vector<std::shared_ptr<SimulatedReader>> readers =
        BuildReaders(config, sample_tags_json, error);
    if (readers.empty()) return nullptr;
    return std::unique_ptr<EmbeddedReader>(
        new EmbeddedReader(std::make_unique<Connection>(readers.front())));
}

std::unique_ptr<EmbeddedReader> EmbeddedReader::Reconnect() const {
    return std::unique_ptr<EmbeddedReader>(
        new EmbeddedReader(std::make_unique<Connection>(connection_->reader)));
}

bool EmbeddedReader::Send(const std::uint8_t* bytes, std::size_t count) {
    Connection& c = *connection_;
    if (c.closed) return false;
    const TimePoint now = Clock::now();
    c.pending.clear();
    c.Queue(c.link.Receive(ByteView(bytes, count), now), now);
    c.Queue(c.link.EndOfMessage(now), now);
    return true;
}

long EmbeddedReader::ReadChunk(std::uint8_t* bytes, std::size_t max, std::uint32_t max_wait_ms) {
    Connection& c = *connection_;
    TimePoint now = Clock::now();
    c.Queue(c.link.Tick(now), now);
    if (!c.Due(now)) {
        TimePoint until = now + Milliseconds(max_wait_ms);
        if (!c.pending.empty()) until = std::min(until, c.pending.front().due);
        std::this_thread::sleep_until(until);
        now = Clock::now();
        c.Queue(c.link.Tick(now), now);
    }
    if (!c.Due(now)) return c.closed ? -1 : 0;
    Connection::Pending& head = c.pending.front();
    const std::size_t take = std::min(max, head.bytes.size() - head.offset);
    std::memcpy(bytes, head.bytes.data() + head.offset, take);
    head.offset += take;
    if (head.offset == head.bytes.size()) {
        if (head.close_after) c.closed = true;
        c.pending.pop_front();
    }
    return static_cast<long>(take);
}

}  // namespace velmora::sim
