// A scripted reader for the gateway's tests: a field of tags the test places and removes, a
// watch that inventories it on a thread of its own (appeared, seen, gone, as the reader
// API's watch reports them), tag memory that reads and writes answer from, and a link the
// test can lose and bring back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gateway/gateway.h"
#include "gateway/reader_port.h"

namespace velmora::gateway::testing {

struct FakeTag {
    Bytes tid;
    Bytes user = Bytes(32, 0);
    std::uint32_t access_password = 0;
    std::uint32_t kill_password = 0;
    int rssi = 200;
    int antenna = 1;
    bool present = true;
};

class FakeField {
  public:
    void Place(const std::string& epc, FakeTag tag = {});
    void Remove(const std::string& epc);
    // The link fails: the watch reports LOST then RECONNECTING; calls fail with link_closed.
    void Lose();
    void Restore();
    bool lost() const { return lost_; }

    // How many times an open fails before one succeeds.
    std::atomic<int> failing_opens{0};
    std::atomic<int> round_ms{10};
    // A read throws what no route expects (a fault of the gateway's own).
    std::atomic<bool> fail_unexpectedly{false};

    std::mutex mutex;
    std::map<std::string, FakeTag> tags;  // by EPC (upper-case hex)
    std::atomic<bool> lost_{false};
    std::atomic<int> lost_generation{0};
};

class FakeReader final : public ReaderPort {
  public:
    explicit FakeReader(std::shared_ptr<FakeField> field) : field_(std::move(field)) {}
    ~FakeReader() override { StopWatch(); }

    ReaderInfo Info() override;
    void SetPower(int dbm) override;
    void SetRegion(int region, int lowest, int highest) override;
    void SetScanTime(int milliseconds) override;
    void SetAntennas(int mask) override;
    void SetBeep(bool on) override;

    void StartWatch(const InventorySettings& settings, WatchFn on_event) override;
    void StopWatch() override;
    WatchCounters Counters() override;

    Bytes Read(const Selector& tag, int bank, int word_address, int word_count,
               std::uint32_t password) override;
    void Write(const Selector& tag, int bank, int word_address, const Bytes& data,
               std::uint32_t password) override;
    void WriteEpc(const Selector& tag, const Bytes& epc, std::uint32_t password) override;
    void Lock(const Selector& tag, int area, int action, std::uint32_t password) override;
    void Kill(const Selector& tag, std::uint32_t kill_password) override;
    void SetTrace(TraceFn trace) override;

  private:
    void Run(InventorySettings settings);
    // The tag a selector names, with field_->mutex held; throws no_tag.
    std::map<std::string, FakeTag>::iterator Select(const Selector& tag);
    void Exchange(std::uint8_t command);
    static Bytes EpcBank(const std::string& epc_hex);

    std::shared_ptr<FakeField> field_;
    ReaderInfo info_{0, "3.1", 0x0F, 3, 2, 0, 49, 26, 1, 1, 1000, 57600};
    std::mutex watch_mutex_;
    std::thread watch_;
    std::atomic<bool> stop_{false};
    WatchFn on_event_;
    std::atomic<std::uint64_t> rounds_{0};
    std::atomic<std::uint64_t> reconnects_{0};
    std::mutex trace_mutex_;
    TraceFn trace_;
};

// Waits (bounded) until `done` holds, looking again at each new event of the gateway.
bool WaitForGateway(Gateway& gateway, const std::function<bool()>& done, int limit_ms = 30000);

// An opener that opens FakeReaders on fields by URI ("fake:NAME"); unknown names fail as
// an unreachable reader.
ReaderOpener FakeOpener(std::map<std::string, std::shared_ptr<FakeField>> fields);

}  // namespace velmora::gateway::testing
