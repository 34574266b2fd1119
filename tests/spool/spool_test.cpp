// The spool on disk: what was appended comes back in order after a reopen (a restart), what
// was acknowledged does not, a torn or damaged record is skipped, and the size bound drops the
// oldest, counted. And the bounded memory queue in front of it.
#include "gateway/spool/spool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gateway/spool/bounded_queue.h"
#include "gateway/spool/event_record.h"

namespace velmora::gateway::spool {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory for one test. Declare it before the Spool that uses it: locals are
// destroyed in reverse order, so the spool closes its files before the directory is removed.
class TempDir {
  public:
    TempDir() {
        // The string must be writable, because mkdtemp replaces the X characters in place;
        // afterwards pattern holds the real path.
        std::string pattern = (fs::temp_directory_path() / "velmora-spool-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // The overload with an error code is used because an exception leaving a destructor would
        // end the test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A reader's read as an output would hold it: key, sequence, and a JSON body.
Record MakeRecord(const std::string& key, std::uint64_t sequence, std::uint64_t id,
                  const std::string& kind = "seen") {
    Record record;
    record.id = id;
    record.key = key;
    record.sequence = sequence;
    record.kind = kind;
    // The id is added to a fixed base, so records with different ids also differ in time.
    record.time_ms = 1767225600000 + static_cast<std::int64_t>(id);
    record.bytes = R"({"id":)" + std::to_string(id) + R"(,"reader":")" + key + R"(","sequence":)" +
                   std::to_string(sequence) + R"(,"type":")" + kind +
                   R"(","epc":"E20000000000000000000001","rssi":-50})";
    return record;
}

// Both ends are included: Range(5, 10) gives six values. If first is greater than last the result
// is empty, as when nothing is expected to be left.
std::vector<std::uint64_t> Range(std::uint64_t first, std::uint64_t last) {
    std::vector<std::uint64_t> values;
    for (auto v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

// Reads from the spool's current position until Next finds nothing more. Reading does not
// acknowledge, so the same records come back after a reopen, while a second Drain on the same
// spool sees only what was appended since.
std::vector<std::uint64_t> Drain(Spool& spool) {
    std::vector<std::uint64_t> sequences;
    Record record;
    std::uint64_t index = 0;
    while (spool.Next(record, index))
        sequences.push_back(record.sequence);
    return sequences;
}

// A directory is listed in no particular order, so the paths are sorted. Callers that take back()
// as the newest segment depend on segment names sorting in the order they were created.
std::vector<fs::path> Segments(const std::string& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".seg") found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(Spool, KeepsEverythingUnacknowledgedAcrossAReopen) {
    TempDir dir;
    {
        // The inner scopes close one spool before the next opens the directory, since two cannot
        // hold it at once.
        Spool spool(dir.path(), 1 << 20);
        for (std::uint64_t n = 1; n <= 10; ++n)
            spool.Append(MakeRecord("r1", n, n));
        Record record;
        std::uint64_t index = 0;
        ASSERT_TRUE(spool.Next(record, index));
        const Record first = MakeRecord("r1", 1, 1);
        EXPECT_EQ(record.id, first.id);
        EXPECT_EQ(record.key, "r1");
        EXPECT_EQ(record.sequence, 1u);
        EXPECT_EQ(record.kind, "seen");
        EXPECT_EQ(record.time_ms, first.time_ms);
        EXPECT_EQ(record.bytes, first.bytes);
        // One record was read above and three are read here, so index is that of the fourth.
        // Acknowledge takes the position after the last finished record, hence index + 1.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(spool.Next(record, index));
        spool.Acknowledge(index + 1);  // 1-4 acknowledged
    }
    {
        Spool spool(dir.path(), 1 << 20);
        EXPECT_EQ(spool.Recovered(), 6u);
        EXPECT_EQ(Drain(spool), Range(5, 10));
        spool.Append(MakeRecord("r1", 11, 11));
        // The drain before this append had reached the end, so only the new record is still to be
        // read.
        EXPECT_EQ(Drain(spool), Range(11, 11));
        // Nothing acknowledged this time: all of it comes back again.
    }
    Spool spool(dir.path(), 1 << 20);
    EXPECT_EQ(Drain(spool), Range(5, 11));
    EXPECT_EQ(spool.CutBytes(), 0u);
}

// Runs twice with the same expectations: once with the file cut short, once with its length intact
// and a byte changed. The second case can be noticed only by checking the content.
TEST(Spool, SkipsATornOrDamagedLastRecordAndAppendsAfterTheLastGoodOne) {
    for (const bool torn : {true, false}) {
        SCOPED_TRACE(torn ? "torn" : "damaged");
        TempDir dir;
        {
            Spool spool(dir.path(), 1 << 20);
            for (std::uint64_t n = 1; n <= 5; ++n)
                spool.Append(MakeRecord("r1", n, n));
        }
        // The spool is closed by now, so the size taken next is final and the end of this file
        // belongs to record 5.
        const fs::path segment = Segments(dir.path()).back();
        const auto size = fs::file_size(segment);
        if (torn) {
            fs::resize_file(segment, size - 7);  // the process died inside the last write
        } else {
            std::fstream file(segment, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(size - 3));
            file.put('#');  // one byte of the last record's JSON changed on disk
        }
        {
            Spool spool(dir.path(), 1 << 20);
            // The first reopen reports what it cut and keeps records 1 to 4. The second one,
            // below, must report nothing cut, which shows that the bad tail is gone and record 6
            // directly follows record 4.
            EXPECT_GT(spool.CutBytes(), 0u);
            EXPECT_EQ(Drain(spool), Range(1, 4));
            spool.Append(MakeRecord("r1", 6, 6));
        }
        Spool spool(dir.path(), 1 << 20);
        EXPECT_EQ(spool.CutBytes(), 0u);
        EXPECT_EQ(Drain(spool), (std::vector<std::uint64_t>{1, 2, 3, 4, 6}));
    }
}

TEST(Spool, ABoundPassedDropsTheOldestAndCountsThem) {
    TempDir dir;
    const std::uint64_t bound = 64 * 1024;
    std::uint64_t dropped = 0;
    // The JSON of one record is at least 93 bytes, so 2000 records come to 186000 bytes or more
    // against a bound of 65536, and dropping is certain.
    const std::uint64_t total = 2000;
    {
        Spool spool(dir.path(), bound);
        for (std::uint64_t n = 1; n <= total; ++n) {
            // Append returns how many records it dropped to make room, so the sum must match the
            // spool's own counter. The bound is checked after each append and not only at the end.
            dropped += spool.Append(MakeRecord("r1", n, n));
            EXPECT_LE(spool.Bytes(), bound);
        }
        EXPECT_GT(dropped, 0u);
        EXPECT_EQ(spool.Dropped(), dropped);
    }
    Spool spool(dir.path(), bound);
    const auto left = Drain(spool);
    ASSERT_FALSE(left.empty());
    // The newest are kept, without a gap, and dropped + kept is everything.
    EXPECT_EQ(left, Range(dropped + 1, total));
}

TEST(Spool, AcknowledgedSegmentsAreDeleted) {
    TempDir dir;
    Spool spool(dir.path(), 64 * 1024);  // segments of 8 KiB
    // At 93 bytes or more of JSON each, 200 records take over 18600 bytes, which needs at least
    // three segments of 8192.
    for (std::uint64_t n = 1; n <= 200; ++n)
        spool.Append(MakeRecord("r1", n, n));
    ASSERT_GT(Segments(dir.path()).size(), 2u);
    Record record;
    std::uint64_t index = 0;
    // The body is empty because the loop only has to bring index to the last record, so that index
    // + 1 acknowledges them all.
    while (spool.Next(record, index)) {
    }
    spool.Acknowledge(index + 1);
    spool.Sync();
    // One segment stays even when nothing is waiting.
    EXPECT_EQ(Segments(dir.path()).size(), 1u);
    EXPECT_EQ(spool.Unacknowledged(), 0u);
}

TEST(Spool, OneDirectoryServesOneProcessAtATime) {
    TempDir dir;
    Spool spool(dir.path(), 1 << 20);
    EXPECT_THROW(Spool(dir.path(), 1 << 20), SpoolError);
}

// The first spool is closed before the second one reads, so the event has to pass through the file
// as well as through ToRecord and ToEvent.
TEST(Spool, AGatewayEventComesBackWhole) {
    TempDir dir;
    Event event;
    event.id = 77;
    event.reader = "door-3";
    event.sequence = 12;
    event.type = "appeared";
    event.time_ms = 1767225600123;
    event.json = R"({"id":77,"type":"appeared"})";
    {
        Spool spool(dir.path(), 1 << 20);
        spool.Append(ToRecord(event));
    }
    Spool spool(dir.path(), 1 << 20);
    Record record;
    std::uint64_t index = 0;
    ASSERT_TRUE(spool.Next(record, index));
    const Event back = ToEvent(record);
    EXPECT_EQ(back.id, event.id);
    EXPECT_EQ(back.reader, event.reader);
    EXPECT_EQ(back.sequence, event.sequence);
    EXPECT_EQ(back.type, event.type);
    EXPECT_EQ(back.time_ms, event.time_ms);
    EXPECT_EQ(back.json, event.json);
}

TEST(Spool, TheDirectoryInUseNamesTheOwnersSetting) {
    TempDir dir;
    Spool spool(dir.path(), 1 << 20, "--nats-spool");
    // A try block is used in place of EXPECT_THROW because the text of the error is examined too.
    try {
        Spool second(dir.path(), 1 << 20, "--nats-spool");
        FAIL() << "a second spool opened the same directory";
    } catch (const SpoolError& error) {
        EXPECT_NE(std::string(error.what()).find("--nats-spool"), std::string::npos)
            << error.what();
    }
}

TEST(BoundedQueue, DropsTheOldestPastEitherBound) {
    BoundedQueue<Record> by_count(3, 1 << 20);
    std::uint64_t dropped = 0;
    for (std::uint64_t n = 1; n <= 5; ++n)
        dropped += by_count.Push(MakeRecord("r", n, n));
    // Five pushes into room for three drop sequences 1 and 2, which leaves 3 at the front.
    EXPECT_EQ(dropped, 2u);
    Record record;
    ASSERT_TRUE(by_count.Pop(record));
    EXPECT_EQ(record.sequence, 3u);

    const auto cost = by_count.Cost(MakeRecord("r", 1, 1));
    // Two and a half times the cost of one record has room for two but not three, and the count
    // limit of 100 is never reached. Sequences 1 to 4 have one digit each, so the records cost the
    // same.
    BoundedQueue<Record> by_bytes(100, cost * 2 + cost / 2);
    dropped = 0;
    for (std::uint64_t n = 1; n <= 4; ++n)
        dropped += by_bytes.Push(MakeRecord("r", n, n));
    EXPECT_EQ(dropped, 2u);
    EXPECT_EQ(by_bytes.Count(), 2u);
    EXPECT_LE(by_bytes.Bytes(), cost * 2 + cost / 2);
}

// The huge event has 500 bytes of JSON against a limit of 200, so emptying the queue would not
// make it fit. The small one must therefore still be there, and the byte total must be its cost
// alone.
TEST(BoundedQueue, AnItemLargerThanTheWholeQueueIsDroppedAloneAndCounted) {
    BoundedQueue<Event, EventCost> queue(10, 200);
    Event small;
    small.json = "{}";
    Event huge;
    huge.json = std::string(500, 'x');
    EXPECT_EQ(queue.Push(small), 0u);
    EXPECT_EQ(queue.Push(huge), 1u);  // dropped itself, without pushing out what waits
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.Bytes(), EventCost()(small));
}

}  // namespace
}  // namespace velmora::gateway::spool
