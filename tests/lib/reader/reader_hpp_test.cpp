// The C++ layer: RAII, exceptions with the reader's detail, error-code overloads, the Watch.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <velmora/reader.hpp>

namespace {

TEST(ReaderHpp, ThrowsAnErrorInItsOwnCategoryWithTheDetail) {
    try {
        // The bracket opened for the IPv6 address is not closed, which the message has to point
        // out by naming ']'.
        velmora::Reader::Open("tcp://[::1:6000");
        FAIL() << "no exception";
    } catch (const velmora::Error& e) {
        EXPECT_EQ(e.code(), velmora::errc::uri);
        // Categories are compared by address, so reader_category() must return one single object.
        EXPECT_EQ(&e.code().category(), &velmora::reader_category());
        // Compares across categories: the uri code also has to count as the portable
        // invalid_argument.
        EXPECT_EQ(e.code(), std::errc::invalid_argument);
        EXPECT_NE(std::string(e.what()).find("']'"), std::string::npos) << e.what();
        EXPECT_EQ(e.detail().kind, VELMORA_ERROR_URI);
    }
}

TEST(ReaderHpp, ErrorCodeOverloadsThrowNothing) {
    std::error_code ec;
    velmora::Reader none = velmora::Reader::Open("bogus:x", ec);
    EXPECT_FALSE(none);
    EXPECT_EQ(ec, velmora::errc::uri);

    velmora::Reader reader = velmora::Reader::Open("sim:", ec);
    ASSERT_TRUE(reader) << ec.message();
    const auto data = reader.Read(velmora::Selector::Epc({}), velmora::Bank::Tid, 0, 2, 0, ec);
    EXPECT_EQ(ec, velmora::errc::parameter);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(reader.Info(ec).firmware_major, 3);
    // ec still held the parameter error from the read, so this shows that a call that succeeds
    // clears it.
    EXPECT_FALSE(ec);
}

TEST(ReaderHpp, InventoriesReadsAndMovesTheHandle) {
    velmora::Reader reader = velmora::Reader::Open("sim:");
    const std::vector<velmora::Tag> tags = reader.Inventory();
    ASSERT_FALSE(tags.empty());
    const auto tid = reader.Read(velmora::Selector::Epc(tags[0].id), velmora::Bank::Tid, 0, 2);
    EXPECT_EQ(tid, (std::vector<std::uint8_t>{0xE2, 0x00, 0x34, 0x12}));

    velmora::Reader moved = std::move(reader);
    EXPECT_FALSE(reader);
    EXPECT_TRUE(moved);
    EXPECT_EQ(moved.link_state(), velmora::LinkState::Connected);
    EXPECT_EQ(moved.uri(), "sim:");
}

TEST(ReaderHpp, AWatchReportsAppearedTagsAndStopsWhenDestroyed) {
    velmora::Reader reader = velmora::Reader::Open("sim:");
    // The callback may run on another thread, so types is guarded. Both objects are declared
    // outside the block because the callback holds references to them until the watch is
    // destroyed.
    std::mutex mutex;
    std::vector<velmora::EventType> types;
    {
        velmora::WatchOptions options;
        options.Interval(std::chrono::milliseconds(5));
        velmora::Watch watch = reader.StartWatch(options, [&](const velmora::Event& event) {
            const std::lock_guard lock(mutex);
            types.push_back(event.type);
        });
        // Waits until two rounds are counted, so that tags have been seen before Tags() is
        // checked.
        while (watch.counters().rounds < 2)
            std::this_thread::yield();
        EXPECT_FALSE(watch.Tags().empty());
    }  // destroyed: stopped
    const std::lock_guard lock(mutex);
    // Has to be an ASSERT: the lines below index into the vector, and Connected, one Appeared and
    // Stopped make three.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), velmora::EventType::Connected);
    EXPECT_EQ(types[1], velmora::EventType::Appeared);
    EXPECT_EQ(types.back(), velmora::EventType::Stopped);
}

}  // namespace
