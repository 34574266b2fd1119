// The watch of the C API on the in-process simulated reader: reader calls from inside the
// callback, a stop asked for from inside it, one watch per reader, and closing the reader
// under a running watch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <velmora/reader.h>

namespace {

struct Reads {
    velmora_reader* reader = nullptr;
    velmora_watch* watch = nullptr;
    std::atomic<int> tidsRead{0};
    std::atomic<int> tidsFailed{0};
    std::atomic<int> stopResult{1};
    std::atomic<bool> stopped{false};
};

// On every APPEARED: read that tag's TID on the same reader; after 5, ask for the stop.
void ReadTidOnAppeared(void* user, const velmora_event* event) {
    auto* reads = static_cast<Reads*>(user);
    if (event->type == VELMORA_EVENT_STOPPED) reads->stopped = true;
    if (event->type != VELMORA_EVENT_APPEARED) return;
    velmora_selector tag{};
    tag.kind = VELMORA_SELECT_EPC;
    tag.epc_length = event->tag->id_length;
    std::memcpy(tag.epc, event->tag->id, event->tag->id_length);
    std::uint8_t tid[10];
    size_t length = 0;
    if (velmora_read(reads->reader, &tag, VELMORA_BANK_TID, 0, 5, 0, tid, sizeof tid, &length) ==
            VELMORA_SUCCESS &&
        length == 10 && tid[0] == 0xE2) {
        if (++reads->tidsRead == 5) reads->stopResult = velmora_watch_stop(reads->watch);
    } else {
        ++reads->tidsFailed;
    }
}

TEST(WatchCallbacks, ReadTheTidOfATagThatAppearedAndStopFromInside) {
    Reads reads;
    ASSERT_EQ(velmora_open("sim:", &reads.reader, nullptr), VELMORA_SUCCESS);
    const velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    ASSERT_EQ(velmora_watch_start(reads.reader, &options, &ReadTidOnAppeared, &reads, &reads.watch),
              VELMORA_SUCCESS);
    // velmora_watch_start sets reads.watch before the watch's first event.
    EXPECT_EQ(velmora_watch_wait(reads.watch, 10000), VELMORA_ERROR_STOPPED);
    EXPECT_EQ(reads.stopResult, VELMORA_SUCCESS);  // from inside it only asks
    EXPECT_TRUE(reads.stopped);
    EXPECT_EQ(reads.tidsFailed, 0);
    // The round in hand was taken whole: every tag of the field appeared and was read.
    EXPECT_EQ(reads.tidsRead, 19);
    size_t count = 0;
    EXPECT_EQ(velmora_watch_tags(reads.watch, nullptr, 0, &count), VELMORA_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 19u);
    velmora_watch_free(reads.watch);
    velmora_close(reads.reader);
}

void Ignore(void*, const velmora_event*) {}

TEST(WatchCallbacks, OneWatchPerReaderAndClosingTheReaderEndsIt) {
    velmora_reader* reader = nullptr;
    ASSERT_EQ(velmora_open("sim:", &reader, nullptr), VELMORA_SUCCESS);
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    options.interval_ms = 5;
    velmora_watch* watch = nullptr;
    ASSERT_EQ(velmora_watch_start(reader, &options, &Ignore, nullptr, &watch), VELMORA_SUCCESS);
    velmora_watch* second = nullptr;
    EXPECT_EQ(velmora_watch_start(reader, &options, &Ignore, nullptr, &second), VELMORA_ERROR_BUSY);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(velmora_watch_wait(watch, 50), VELMORA_ERROR_TIMEOUT);

    velmora_close(reader);  // stops the watch first
    EXPECT_EQ(velmora_watch_wait(watch, 0), VELMORA_ERROR_STOPPED);
    std::uint64_t rounds = 0;
    EXPECT_EQ(velmora_watch_counters(watch, &rounds, nullptr, nullptr), VELMORA_SUCCESS);
    EXPECT_GT(rounds, 0u);
    velmora_watch_free(watch);
}

TEST(WatchCallbacks, AWatchThatEndedLetsAnotherStart) {
    velmora_reader* reader = nullptr;
    ASSERT_EQ(velmora_open("sim:", &reader, nullptr), VELMORA_SUCCESS);
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    options.rounds = 2;
    velmora_watch* first = nullptr;
    ASSERT_EQ(velmora_watch_start(reader, &options, &Ignore, nullptr, &first), VELMORA_SUCCESS);
    EXPECT_EQ(velmora_watch_wait(first, 10000), VELMORA_SUCCESS);  // ended by itself
    velmora_watch* second = nullptr;
    ASSERT_EQ(velmora_watch_start(reader, &options, &Ignore, nullptr, &second), VELMORA_SUCCESS);
    EXPECT_EQ(velmora_watch_wait(second, 10000), VELMORA_SUCCESS);
    velmora_watch_free(first);
    velmora_close(reader);
    velmora_watch_free(second);
}

}  // namespace
