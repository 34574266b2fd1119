/*
 * Stands in for the operating system with scripted peers and a clock that moves only when told.
 * Opening a path or address yields a handle that leads to its peer; writes to the peer are
 * recorded and release the next prepared answer, or else ask the responder. Answers wait in the
 * peer's queue with the time they fall due, and reads and waits advance the clock to that time or
 * by the whole timeout, so no test really sleeps.
 */
#include "tests/support/scripted_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmora::testing {
namespace {

// Fake times are compared the way the library compares ticks, so a test can run across
// the 32-bit wrap.
bool NotAfter(std::uint32_t a, std::uint32_t b) {
    // The signed difference gives the right order across the wrap as long as the times are less
    // than 2^31 ms apart: for a = 0xFFFFFFF0 and b = 0x10 it is -32, so a counts as earlier.
    return static_cast<std::int32_t>(a - b) <= 0;
}
std::uint32_t Later(std::uint32_t a, std::uint32_t b) {
    return NotAfter(a, b) ? b : a;
}

}  // namespace

// The delay is kept relative here, since the time of the write that will release the answer is not
// known yet.
void AnswerScript::Prepare(Bytes answer, std::uint32_t delay_ms) {
    prepared_.push_back({ScriptedChunk{delay_ms, std::move(answer)}});
}

// Each delay counts from the chunk before it: delays of 10 and 5 make the chunks due 10 and 15 ms
// after the write. Chunks without a delay of their own arrive together with the previous one.
void AnswerScript::PrepareInChunks(std::vector<Bytes> chunks, std::vector<std::uint32_t> delays) {
    std::vector<ScriptedChunk> answer;
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        at += i < delays.size() ? delays[i] : 0;
        answer.push_back(ScriptedChunk{at, std::move(chunks[i])});
    }
    prepared_.push_back(std::move(answer));
}

// Takes one prepared answer per write and turns its relative delays into times on the fake clock.
// It returns true even for an answer without chunks, which keeps the responder from being asked
// for that write.
bool AnswerScript::Release(std::uint32_t now, std::deque<ScriptedChunk>& pending) {
    if (prepared_.empty()) return false;
    for (ScriptedChunk& chunk : prepared_.front()) {
        pending.push_back(ScriptedChunk{now + chunk.due, std::move(chunk.bytes)});
    }
    prepared_.pop_front();
    return true;
}

void ScriptedPeer::AnswerNextWrite(Bytes answer, std::uint32_t delay_ms) {
    script_.Prepare(std::move(answer), delay_ms);
}

void ScriptedPeer::AnswerNextWriteInChunks(std::vector<Bytes> chunks,
                                           std::vector<std::uint32_t> delays) {
    script_.PrepareInChunks(std::move(chunks), std::move(delays));
}

void ScriptedPeer::RespondWith(std::function<Bytes(const Bytes&)> responder) {
    responder_ = std::move(responder);
}

// Queues bytes that no write asked for. The queue is not sorted by time and reads look only at its
// front, so a chunk added behind one that is due later has to wait for it.
void ScriptedPeer::Arrive(Bytes bytes, std::uint32_t delay_ms) {
    pending_.push_back(Chunk{platform_->now + delay_ms, std::move(bytes)});
}

// Counts chunks that are not due yet as well.
std::size_t ScriptedPeer::PendingBytes() const {
    std::size_t total = 0;
    for (const Chunk& chunk : pending_)
        total += chunk.bytes.size();
    return total;
}

void ScriptedPeer::Written(const std::uint8_t* bytes, std::size_t count) {
    writes_.emplace_back(bytes, bytes + count);
    // A prepared answer goes before the responder, which is asked only when the script has run
    // out. An empty result from it means silence.
    if (!script_.Release(platform_->now, pending_) && responder_) {
        Bytes answer = responder_(writes_.back());
        if (!answer.empty()) pending_.push_back(Chunk{platform_->now, std::move(answer)});
    }
}

// Installs itself on construction and puts the previous platform back on destruction, so nested
// platforms must end in reverse order.
ScriptedPlatform::ScriptedPlatform(std::uint32_t start_ms)
    : now(start_ms), previous_(os::Install(this)) {}

ScriptedPlatform::~ScriptedPlatform() {
    os::Install(previous_);
}

ScriptedPeer& ScriptedPlatform::AddSerial(const std::string& path) {
    // Peers are held by pointer, so a returned reference stays valid while others are added.
    // Adding the same path again destroys the earlier peer and leaves references to it dangling.
    auto& peer = serial_[path];
    peer = std::make_unique<ScriptedPeer>();
    peer->platform_ = this;
    return *peer;
}

ScriptedPeer& ScriptedPlatform::AddTcpPeer(const std::string& ipv4, std::uint16_t port) {
    auto& peer = tcp_[ipv4 + ":" + std::to_string(port)];
    peer = std::make_unique<ScriptedPeer>();
    peer->platform_ = this;
    return *peer;
}

void ScriptedPlatform::SleepMs(std::uint32_t ms) {
    sleeps.push_back(ms);
    now += ms;
}

void ScriptedPlatform::DefaultSerialDevice(int port, char* path, std::size_t size) {
    std::snprintf(path, size, "scripted:COM%d", port);
}

// Gives null for a handle that was never issued or has been closed; the callers turn that into
// their own kind of failure.
ScriptedPeer* ScriptedPlatform::PeerOf(os::NativeHandle handle) {
    const auto found = handles_.find(handle);
    return found != handles_.end() ? found->second : nullptr;
}

os::NativeHandle ScriptedPlatform::SerialOpen(const char* path) {
    const auto found = serial_.find(path);
    // A port that is already open is refused, so a test notices when the library opens it twice
    // without closing.
    if (found == serial_.end() || found->second->refuseOpen || found->second->isOpen)
        return os::kInvalidHandle;
    ScriptedPeer& peer = *found->second;
    peer.opens++;
    peer.isOpen = true;
    // Numbers are not used again after a close, so an old handle cannot reach a port that was
    // reopened.
    const os::NativeHandle handle = nextHandle_++;
    handles_[handle] = &peer;
    return handle;
}

bool ScriptedPlatform::SerialSetLine(os::NativeHandle port, std::uint32_t baud) {
    ScriptedPeer* peer = PeerOf(port);
    if (peer == nullptr || peer->refuseLine) return false;
    // A baud rate of 0 leaves the last recorded rate as it was.
    if (baud != 0) peer->lastBaud = baud;
    return true;
}

bool ScriptedPlatform::SerialSetTimeouts(os::NativeHandle port, const os::SerialTimeouts&) {
    ScriptedPeer* peer = PeerOf(port);
    return peer != nullptr && !peer->refuseTimeouts;
}

void ScriptedPlatform::SerialPurge(os::NativeHandle port, os::Purge) {
    ScriptedPeer* peer = PeerOf(port);
    if (peer == nullptr) return;
    // Counted even when there is nothing to drop, so tests can check that the purge was asked for.
    peer->purges++;
    // Only what has already arrived is in the driver's queue.
    std::erase_if(peer->pending_,
                  [this](const ScriptedPeer::Chunk& c) { return NotAfter(c.due, now); });
}

bool ScriptedPlatform::SerialClose(os::NativeHandle port) {
    ScriptedPeer* peer = PeerOf(port);
    // A refused close changes nothing: the handle stays valid and the peer stays open.
    if (peer == nullptr || peer->refuseClose) return false;
    peer->closes++;
    peer->isOpen = false;
    handles_.erase(port);
    return true;
}

std::size_t ScriptedPlatform::SerialWrite(os::NativeHandle port, const std::uint8_t* bytes,
                                          std::size_t count, const os::SerialTimeouts&) {
    ScriptedPeer* peer = PeerOf(port);
    if (peer == nullptr) return 0;
    // writeLimit imitates a short write. The peer sees only the bytes taken, yet even a cut frame
    // releases the next prepared answer.
    const std::size_t taken = std::min(count, peer->writeLimit);
    peer->Written(bytes, taken);
    return taken;
}

// The queue must not be empty. If the chunk is larger than max, its rest stays at the front with
// the same due time, so the next read continues there.
long ScriptedPlatform::TakeChunk(ScriptedPeer& peer, std::uint8_t* bytes, std::size_t max) {
    ScriptedPeer::Chunk& chunk = peer.pending_.front();
    const std::size_t n = std::min(max, chunk.bytes.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n != 0) std::memcpy(bytes, chunk.bytes.data(), n);
    chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + static_cast<long>(n));
    if (chunk.bytes.empty()) peer.pending_.pop_front();
    return static_cast<long>(n);
}

long ScriptedPlatform::SerialRead(os::NativeHandle port, std::uint8_t* bytes, std::size_t max,
                                  std::uint32_t wait_ms) {
    ScriptedPeer* peer = PeerOf(port);
    if (peer == nullptr) return -1;
    // Recorded before the failure check, so the waits of failing reads show up as well.
    peer->readWaits.push_back(wait_ms);
    if (peer->readFails) return -1;
    // With the clock at 100 and a wait of 50, a chunk due at 120 is delivered and the clock
    // becomes 120. One due at 200 is not, and the clock moves to 150 with a result of 0.
    if (!peer->pending_.empty() && NotAfter(peer->pending_.front().due, now + wait_ms)) {
        // A chunk that was due earlier must not set the clock back.
        now = Later(now, peer->pending_.front().due);
        return TakeChunk(*peer, bytes, max);
    }
    now += wait_ms;
    return 0;
}

long ScriptedPlatform::SerialReadQueued(os::NativeHandle port, std::uint8_t* bytes,
                                        std::size_t max) {
    ScriptedPeer* peer = PeerOf(port);
    if (peer == nullptr || peer->readFails) return -1;
    std::size_t total = 0;
    // Gathers what has arrived across several chunks without moving the clock, and stops at the
    // first chunk that is not due.
    while (total < max && !peer->pending_.empty() && NotAfter(peer->pending_.front().due, now)) {
        total += static_cast<std::size_t>(TakeChunk(*peer, bytes + total, max - total));
    }
    return static_cast<long>(total);
}

os::NativeHandle ScriptedPlatform::TcpConnect(const char* ipv4, std::uint16_t port,
                                              std::uint32_t timeout_ms) {
    const auto found = tcp_.find(std::string(ipv4 ? ipv4 : "") + ":" + std::to_string(port));
    if (found == tcp_.end() || found->second->refuseOpen) {
        // An unknown or refusing peer costs the full timeout, as an address that does not answer
        // would.
        now += timeout_ms;
        return os::kInvalidHandle;
    }
    ScriptedPeer& peer = *found->second;
    peer.opens++;
    peer.isOpen = true;
    const os::NativeHandle handle = nextHandle_++;
    handles_[handle] = &peer;
    return handle;
}

os::Wait ScriptedPlatform::TcpWaitWritable(os::NativeHandle socket, std::uint32_t) {
    return PeerOf(socket) != nullptr ? os::Wait::Ready : os::Wait::Failed;
}

// Only reports readiness and takes nothing; the bytes are fetched by TcpReceive. Data falling due
// within the timeout goes before the peer's close, and a closed peer counts as readable because
// the end of the stream is itself something to receive.
os::Wait ScriptedPlatform::TcpWaitReadable(os::NativeHandle socket, std::uint32_t timeout_ms) {
    ScriptedPeer* peer = PeerOf(socket);
    if (peer == nullptr) return os::Wait::Failed;
    peer->readWaits.push_back(timeout_ms);
    if (!peer->pending_.empty() && NotAfter(peer->pending_.front().due, now + timeout_ms)) {
        now = Later(now, peer->pending_.front().due);
        return os::Wait::Ready;
    }
    if (peer->peerClosed) return os::Wait::Ready;
    now += timeout_ms;
    return os::Wait::TimedOut;
}

long ScriptedPlatform::TcpSend(os::NativeHandle socket, const std::uint8_t* bytes,
                               std::size_t count) {
    ScriptedPeer* peer = PeerOf(socket);
    if (peer == nullptr) return -1;
    // Nothing is recorded here, so the next prepared answer stays in place for a later send.
    if (peer->refuseTcpSends) return 0;
    const std::size_t taken = std::min(count, peer->writeLimit);
    peer->Written(bytes, taken);
    return static_cast<long>(taken);
}

long ScriptedPlatform::TcpReceive(os::NativeHandle socket, std::uint8_t* bytes, std::size_t max) {
    ScriptedPeer* peer = PeerOf(socket);
    if (peer == nullptr || peer->readFails) return -1;
    if (!peer->pending_.empty() && NotAfter(peer->pending_.front().due, now))
        return TakeChunk(*peer, bytes, max);
    // As with recv, 0 means that the peer has closed, while -1 here means that nothing has arrived
    // yet.
    return peer->peerClosed ? 0 : -1;
}

void ScriptedPlatform::TcpDiscardPending(os::NativeHandle socket) {
    ScriptedPeer* peer = PeerOf(socket);
    if (peer == nullptr) return;
    // Chunks still on their way survive, so a late answer can turn up after the discard.
    std::erase_if(peer->pending_,
                  [this](const ScriptedPeer::Chunk& c) { return NotAfter(c.due, now); });
}

void ScriptedPlatform::TcpClose(os::NativeHandle socket) {
    ScriptedPeer* peer = PeerOf(socket);
    if (peer == nullptr) return;
    peer->closes++;
    peer->isOpen = false;
    handles_.erase(socket);
}

bool ScriptedPlatform::FileAppendLine(const char* name, const char* text, std::size_t length) {
    // Appends exactly the given bytes without adding a line end, and creates the entry on first
    // use.
    files[name].append(text, length);
    return true;
}

}  // namespace velmora::testing
