// The spool on disk: what was appended comes back in order after a reopen (a restart), what
// was acknowledged does not, a torn or damaged record is skipped, and the size bound drops the
// oldest, counted.
#include "gateway/mqtt/spool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gateway/mqtt/event_queue.h"
#include "tests/mqtt/broker.h"
#include "tests/mqtt/test_events.h"

namespace velmora::gateway::mqtt {
namespace {

namespace fs = std::filesystem;
using test::Range;

// Next moves the spool's read position but acknowledges nothing, so a second call on the same
// spool returns only what was appended since the first.
std::vector<std::uint64_t> Drain(Spool& spool) {
    std::vector<std::uint64_t> sequences;
    Event event;
    std::uint64_t index = 0;
    while (spool.Next(event, index))
        sequences.push_back(event.sequence);
    return sequences;
}

// Directory iteration has no defined order, so the paths are sorted. The damage test takes back()
// as the segment written last, which needs names that sort in order of creation.
std::vector<fs::path> Segments(const std::string& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".seg") found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(Spool, KeepsEverythingUnacknowledgedAcrossAReopen) {
    test::TempDir dir;
    {
        Spool spool(dir.path(), 1 << 20);
        for (std::uint64_t n = 1; n <= 10; ++n)
            spool.Append(test::MakeEvent("r1", n, n));
        Event event;
        std::uint64_t index = 0;
        ASSERT_TRUE(spool.Next(event, index));
        EXPECT_EQ(nlohmann::json::parse(event.json).at("sequence"), 1);
        EXPECT_EQ(event.reader, "r1");
        EXPECT_EQ(event.sequence, 1u);
        EXPECT_EQ(event.type, "seen");
        // With the first Next above, these three leave index at the fourth event. Acknowledge
        // takes the first index still to be kept, hence index + 1.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(spool.Next(event, index));
        spool.Acknowledge(index + 1);  // 1-4 acknowledged
    }
    {
        Spool spool(dir.path(), 1 << 20);
        // Ten appended less four acknowledged leaves six.
        EXPECT_EQ(spool.Recovered(), 6u);
        EXPECT_EQ(Drain(spool), Range(5, 10));
        // The drain above left the read position at the end, so only the new event comes next,
        // although 5 to 10 are still unacknowledged.
        spool.Append(test::MakeEvent("r1", 11, 11));
        EXPECT_EQ(Drain(spool), Range(11, 11));
        // Nothing acknowledged this time: all of it comes back again.
    }
    Spool spool(dir.path(), 1 << 20);
    EXPECT_EQ(Drain(spool), Range(5, 11));
    EXPECT_EQ(spool.CutBytes(), 0u);
}

TEST(Spool, SkipsATornOrDamagedLastRecordAndAppendsAfterTheLastGoodOne) {
    // The torn case makes the file shorter. The damaged case keeps its length, so only a check of
    // the content can find it.
    for (const bool torn : {true, false}) {
        SCOPED_TRACE(torn ? "torn" : "damaged");
        test::TempDir dir;
        {
            Spool spool(dir.path(), 1 << 20);
            for (std::uint64_t n = 1; n <= 5; ++n)
                spool.Append(test::MakeEvent("r1", n, n));
        }
        // The inner scope has closed the spool by now, so the test can change the file and then
        // open the directory again.
        const fs::path segment = Segments(dir.path()).back();
        const auto size = fs::file_size(segment);
        if (torn) {
            fs::resize_file(segment, size - 7);  // the process died inside the last write
        } else {
            std::fstream file(segment, std::ios::in | std::ios::out | std::ios::binary);
            // If the record ends with its JSON, this byte is the n of "seen". The result "see#" is
            // still valid JSON, so a parse alone would not notice the change.
            file.seekp(static_cast<std::streamoff>(size - 3));
            file.put('#');  // one byte of the last record's JSON changed on disk
        }
        {
            Spool spool(dir.path(), 1 << 20);
            EXPECT_GT(spool.CutBytes(), 0u);
            EXPECT_EQ(Drain(spool), Range(1, 4));
            // Event 6 must land directly after event 4. The next reopen proves it: nothing is left
            // to cut, and 6 is read back after 4.
            spool.Append(test::MakeEvent("r1", 6, 6));
        }
        Spool spool(dir.path(), 1 << 20);
        EXPECT_EQ(spool.CutBytes(), 0u);
        EXPECT_EQ(Drain(spool), (std::vector<std::uint64_t>{1, 2, 3, 4, 6}));
    }
}

TEST(Spool, ABoundPassedDropsTheOldestAndCountsThem) {
    test::TempDir dir;
    const std::uint64_t bound = 64 * 1024;
    std::uint64_t dropped = 0;
    // An event's JSON is about 150 bytes, so 2000 of them make some 300,000 bytes, several times
    // the bound of 65,536, and drops are certain.
    const std::uint64_t total = 2000;
    {
        Spool spool(dir.path(), bound);
        for (std::uint64_t n = 1; n <= total; ++n) {
            // Append returns how many events it dropped to make room, and the sum must match the
            // spool's own count. The size is checked after each append, so the bound has to hold
            // throughout and not just at the end.
            dropped += spool.Append(test::MakeEvent("r1", n, n));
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
    test::TempDir dir;
    Spool spool(dir.path(), 64 * 1024);  // segments of 8 KiB
    // About 30,000 bytes in all: below the bound, so acknowledging and not dropping is what
    // removes segments, yet enough to fill more than two of 8 KiB.
    for (std::uint64_t n = 1; n <= 200; ++n)
        spool.Append(test::MakeEvent("r1", n, n));
    ASSERT_GT(Segments(dir.path()).size(), 2u);
    Event event;
    std::uint64_t index = 0;
    while (spool.Next(event, index)) {
    }
    // This relies on the last Next, the one that returned false, leaving index at the final event.
    spool.Acknowledge(index + 1);
    spool.Sync();
    // One segment file stays even when nothing is left unacknowledged.
    EXPECT_EQ(Segments(dir.path()).size(), 1u);
    EXPECT_EQ(spool.Unacknowledged(), 0u);
}

TEST(Spool, OneDirectoryServesOneProcessAtATime) {
    test::TempDir dir;
    Spool spool(dir.path(), 1 << 20);
    // The first spool is still open here, so the second constructor has to throw.
    EXPECT_THROW(Spool(dir.path(), 1 << 20), SpoolError);
}

TEST(EventQueue, DropsTheOldestPastEitherBound) {
    // Room for three: pushing 4 drops 1 and pushing 5 drops 2, so 3 is the oldest left.
    EventQueue by_count(3, 1 << 20);
    std::uint64_t dropped = 0;
    for (std::uint64_t n = 1; n <= 5; ++n)
        dropped += by_count.Push(test::MakeEvent("r", n, n));
    EXPECT_EQ(dropped, 2u);
    Event event;
    ASSERT_TRUE(by_count.Pop(event));
    EXPECT_EQ(event.sequence, 3u);

    const auto cost = EventQueue::Cost(test::MakeEvent("r", 1, 1));
    // Two and a half events' worth of bytes holds two, so the third and the fourth push each drop
    // one. The count bound of 100 is never reached.
    EventQueue by_bytes(100, cost * 2 + cost / 2);
    dropped = 0;
    for (std::uint64_t n = 1; n <= 4; ++n)
        dropped += by_bytes.Push(test::MakeEvent("r", n, n));
    EXPECT_EQ(dropped, 2u);
    EXPECT_EQ(by_bytes.Count(), 2u);
    EXPECT_LE(by_bytes.Bytes(), cost * 2 + cost / 2);
}

}  // namespace
}  // namespace velmora::gateway::mqtt
