// The frequency texts of every region, and that they are built once.
#include <velmora.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

// The expected texts, from integer arithmetic in the region's last printed digit.
struct RegionList {
    int region;
    int channels;
    long first;  // in units of the last printed digit
    long step;
    int decimals;
};

std::string Text(long units, int decimals) {
    long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%0*ld MHz", units / scale, decimals, units % scale);
    return text;
}

std::vector<std::string> Expected(int region) {
    static const RegionList kLists[] = {
        {1, 20, 920125, 250, 3},
        {2, 50, 90275, 50, 2},
        {3, 32, 9171, 2, 1},
        {4, 15, 8651, 2, 1},
    };
    std::vector<std::string> texts;
    if (region == 5) {
        // 1.2 MHz apart up to 920.4, then 0.2 MHz apart up to 923.4.
        for (long tenths : {9168L, 9180L, 9192L})
            texts.push_back(Text(tenths, 1));
        for (long tenths = 9204; tenths <= 9234; tenths += 2)
            texts.push_back(Text(tenths, 1));
        return texts;
    }
    const RegionList& list = kLists[region - 1];
    for (int k = 0; k < list.channels; ++k)
        texts.push_back(Text(list.first + list.step * k, list.decimals));
    return texts;
}

TEST(Frequency, EveryRegionListsItsChannelsThenANullPointer) {
    for (int region = 1; region <= 5; ++region) {
        SCOPED_TRACE(region);
        char* list[52];
        for (auto& entry : list)
            entry = reinterpret_cast<char*>(&list);  // a sentinel that is not null
        ASSERT_EQ(GetFrequency(region, list), 0);
        const std::vector<std::string> expected = Expected(region);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            ASSERT_NE(list[k], nullptr) << k;
            EXPECT_EQ(std::string(list[k]), expected[k]) << k;
        }
        EXPECT_EQ(list[expected.size()], nullptr);
        EXPECT_EQ(list[expected.size() + 1], reinterpret_cast<char*>(&list));
    }
}

TEST(Frequency, SpotValues) {
    char* list[51];
    GetFrequency(1, list);
    EXPECT_STREQ(list[1], "920.375 MHz");
    EXPECT_STREQ(list[19], "924.875 MHz");
    GetFrequency(2, list);
    EXPECT_STREQ(list[1], "903.25 MHz");
    EXPECT_STREQ(list[49], "927.25 MHz");
    GetFrequency(4, list);
    EXPECT_STREQ(list[14], "867.9 MHz");
    GetFrequency(5, list);
    EXPECT_STREQ(list[3], "920.4 MHz");
    EXPECT_STREQ(list[18], "923.4 MHz");
}

TEST(Frequency, UnlistedRegionsWriteNothing) {
    for (int region : {0, 6, -1, 1000}) {
        char sentinel = 0;
        char* list[2] = {&sentinel, &sentinel};
        EXPECT_EQ(GetFrequency(region, list), 0) << region;
        EXPECT_EQ(list[0], &sentinel) << region;
        EXPECT_EQ(GetFrequency(region, nullptr), 0) << region;
    }
    EXPECT_EQ(GetFrequency(1, nullptr), VELMORA_ERR_PARAMETER);
}

// Built once: every call, from any thread, hands out the same texts at the same addresses.
TEST(Frequency, SamePointersOnEveryCallFromEveryThread) {
    constexpr int kThreads = 8;
    std::vector<std::vector<char*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            for (int region = 1; region <= 5; ++region) {
                char* list[51];
                GetFrequency(region, list);
                for (int k = 0; list[k] != nullptr; ++k)
                    seen[t].push_back(list[k]);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[t], seen[0]) << t;
    char* again[51];
    GetFrequency(3, again);
    EXPECT_EQ(again[0], seen[0][20 + 50]);
    // Each text has an array of its own.
    EXPECT_GE(seen[0][1] - seen[0][0], 255);
}

}  // namespace
}  // namespace velmora::testing
