// A scripted stand-in for the OS: a fake millisecond clock, serial devices and TCP peers
// whose answers a test states (bytes, chunks, delays), and an in-memory file system for
// the log switch and the frame log. Waiting advances the fake clock instead of sleeping,
// so time limits are tested exactly and at once.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/platform.h"
#include "tests/support/frames.h"

namespace velmora::testing {

class ScriptedPlatform;

struct ScriptedChunk {
    std::uint32_t due;  // fake time at which the bytes are there
    Bytes bytes;
};

// The answers a test prepares for the next writes to a peer (serial, TCP or USB), each as
// chunks with delays relative to the write that releases it.
class AnswerScript {
  public:
    void Prepare(Bytes answer, std::uint32_t delay_ms);
    void PrepareInChunks(std::vector<Bytes> chunks, std::vector<std::uint32_t> delays);
    // A write at `now` releases the next prepared answer into `pending`; false when none
    // was prepared.
    bool Release(std::uint32_t now, std::deque<ScriptedChunk>& pending);

  private:
    std::deque<std::vector<ScriptedChunk>> prepared_;  // due: delay after the write
};

// One peer: a serial device or a TCP server endpoint.
class ScriptedPeer {
  public:
    using Chunk = ScriptedChunk;

    // Every write is recorded; the next prepared answer (if any) is then scheduled
    // relative to the time of the write.
    void AnswerNextWrite(Bytes answer, std::uint32_t delay_ms = 0);
    // An answer in chunks, each `delays[i]` ms after the previous one (the first after the
    // write).
    void AnswerNextWriteInChunks(std::vector<Bytes> chunks, std::vector<std::uint32_t> delays);
    // Answers every write that has no prepared answer by calling `responder`.
    void RespondWith(std::function<Bytes(const Bytes& written)> responder);
    // Bytes that arrive `delay_ms` from now, unasked.
    void Arrive(Bytes bytes, std::uint32_t delay_ms = 0);

    const std::vector<Bytes>& writes() const { return writes_; }
    Bytes LastWrite() const { return writes_.empty() ? Bytes{} : writes_.back(); }
    std::size_t PendingBytes() const;

    // Faults.
    bool refuseOpen = false;
    bool refuseLine = false;
    bool refuseTimeouts = false;
    bool refuseClose = false;
    bool readFails = false;
    bool peerClosed = false;            // TCP: receives return 0 at once
    std::size_t writeLimit = SIZE_MAX;  // bytes a write takes at most
    bool refuseTcpSends = false;        // TCP: sends accept nothing

    // What was done to it.
    int opens = 0;
    int closes = 0;
    int purges = 0;
    std::uint32_t lastBaud = 0;
    bool isOpen = false;
    std::vector<std::uint32_t> readWaits;  // the wait of every read attempt

  private:
    friend class ScriptedPlatform;
    void Written(const std::uint8_t* bytes, std::size_t count);

    ScriptedPlatform* platform_ = nullptr;
    std::vector<Bytes> writes_;
    AnswerScript script_;
    std::function<Bytes(const Bytes&)> responder_;
    std::deque<Chunk> pending_;
};

class ScriptedPlatform final : public os::Platform {
  public:
    // Installs itself as the platform in use; the destructor restores the previous one.
    explicit ScriptedPlatform(std::uint32_t start_ms = 100000);
    ~ScriptedPlatform() override;
    ScriptedPlatform(const ScriptedPlatform&) = delete;
    ScriptedPlatform& operator=(const ScriptedPlatform&) = delete;

    ScriptedPeer& AddSerial(const std::string& path);
    ScriptedPeer& AddTcpPeer(const std::string& ipv4, std::uint16_t port);

    std::uint32_t now = 0;
    os::LocalTime localTime{2024, 3, 7, 15, 30, 12, 45};
    std::set<std::string> readableFiles;
    std::map<std::string, std::string> files;  // what FileAppendLine wrote
    std::vector<std::uint32_t> sleeps;

    // os::Platform
    std::uint32_t TickMs() override { return now; }
    void SleepMs(std::uint32_t ms) override;
    os::LocalTime Now() override { return localTime; }
    void DefaultSerialDevice(int port, char* path, std::size_t size) override;
    os::NativeHandle SerialOpen(const char* path) override;
    bool SerialSetLine(os::NativeHandle port, std::uint32_t baud) override;
    bool SerialSetTimeouts(os::NativeHandle port, const os::SerialTimeouts& timeouts) override;
    void SerialSetupQueues(os::NativeHandle) override {}
    void SerialPurge(os::NativeHandle port, os::Purge how) override;
    bool SerialClose(os::NativeHandle port) override;
    std::size_t SerialWrite(os::NativeHandle port, const std::uint8_t* bytes, std::size_t count,
                            const os::SerialTimeouts& timeouts) override;
    long SerialRead(os::NativeHandle port, std::uint8_t* bytes, std::size_t max,
                    std::uint32_t wait_ms) override;
    long SerialReadQueued(os::NativeHandle port, std::uint8_t* bytes, std::size_t max) override;
    os::NativeHandle TcpConnect(const char* ipv4, std::uint16_t port,
                                std::uint32_t timeout_ms) override;
    os::Wait TcpWaitWritable(os::NativeHandle socket, std::uint32_t timeout_ms) override;
    os::Wait TcpWaitReadable(os::NativeHandle socket, std::uint32_t timeout_ms) override;
    long TcpSend(os::NativeHandle socket, const std::uint8_t* bytes, std::size_t count) override;
    long TcpReceive(os::NativeHandle socket, std::uint8_t* bytes, std::size_t max) override;
    void TcpDiscardPending(os::NativeHandle socket) override;
    void TcpClose(os::NativeHandle socket) override;
    bool FileReadable(const char* name) override { return readableFiles.count(name) != 0; }
    bool FileAppendLine(const char* name, const char* text, std::size_t length) override;

  private:
    ScriptedPeer* PeerOf(os::NativeHandle handle);
    long TakeChunk(ScriptedPeer& peer, std::uint8_t* bytes, std::size_t max);

    os::Platform* previous_;
    std::map<std::string, std::unique_ptr<ScriptedPeer>> serial_;
    std::map<std::string, std::unique_ptr<ScriptedPeer>> tcp_;
    std::map<os::NativeHandle, ScriptedPeer*> handles_;
    os::NativeHandle nextHandle_ = 1000;
};

}  // namespace velmora::testing
