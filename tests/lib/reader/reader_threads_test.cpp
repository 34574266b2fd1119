// Readers in parallel: each has its own state and lock, so answers never cross between
// readers, a silent reader holds up no other, and the C interface beside them is untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <velmora.h>
#include <velmora/reader.h>

#include "sim/posix/tcp_server.h"
#include "sim/simulated_reader.h"

namespace {

// Puts several readers under load at once and looks for answers, delays or error details that end
// up with the wrong owner. Each reader is first given values derived from its index, so a crossed
// answer is recognizable by its content. The second test lets one reader go silent while another
// is timed. The third makes calls on a single reader from several threads and a watch, and checks
// whose error detail each thread gets back. Threads are joined and watches freed before the
// readers they use are closed.
constexpr int kReaders = 8;
// Twice the number of readers, so each reader is shared by two threads: reader 0 by threads 0 and
// 8, for example.
constexpr int kThreads = 16;
constexpr int kRounds = 2500;  // per thread, two exchanges each: 10,000 per reader

velmora_selector AnyTag() {
    velmora_selector selector{};
    selector.kind = VELMORA_SELECT_ANY;
    return selector;
}

TEST(ReaderThreads, EveryAnswerIsItsOwnReaders) {
    std::vector<velmora_reader*> readers(kReaders);
    const velmora_selector tag = AnyTag();
    for (int i = 0; i < kReaders; ++i) {
        velmora_error_detail detail{};
        ASSERT_EQ(velmora_open("sim:", &readers[i], &detail), VELMORA_SUCCESS) << detail.message;
        // Powers 10 to 17 and the user words 0xA000 to 0xA007 mark the readers; both must be
        // written before the threads start comparing.
        ASSERT_EQ(velmora_set_power(readers[i], 10 + i), VELMORA_SUCCESS);
        const std::uint8_t word[2] = {0xA0, static_cast<std::uint8_t>(i)};
        ASSERT_EQ(velmora_write(readers[i], &tag, VELMORA_BANK_USER, 0, word, 2, 0),
                  VELMORA_SUCCESS);
    }

    // The C interface, on a simulated reader over TCP, at the same time.
    auto c_side = std::make_shared<velmora::sim::SimulatedReader>();
    // 27 lies outside the 10 to 17 used above, so an answer from one of those readers cannot pass
    // for this one's.
    c_side->WithState([](velmora::sim::ReaderState& s) { s.settings.rf_power = 27; });
    velmora::sim::posix::TcpServer server(c_side);
    // Port 0 lets the system choose a free port, and the number returned is what the client
    // connects to.
    const int port = server.Start(0);
    unsigned char c_address = 0xFF;
    int c_handle = -1;
    ASSERT_EQ(OpenNetPort(port, "127.0.0.1", &c_address, &c_handle), 0);

    // The threads only count, and the totals are checked once after the joins, so a fault does not
    // print thousands of messages.
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    std::atomic<bool> running{true};
    std::thread c_thread([&] {
        while (running) {
            unsigned short version = 0;
            unsigned char d[10];
            // The power is the fifth of the ten bytes after the version, d[4].
            if (GetReaderInformation(&c_address, &version, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5],
                                     &d[6], &d[7], &d[8], &d[9], c_handle) != 0) {
                ++failed;
            } else if (d[4] != 27) {
                ++wrong;
            }
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads are starting; the rest
        // is captured by reference and must outlive the joins.
        threads.emplace_back([&, t] {
            const int i = t % kReaders;
            for (int round = 0; round < kRounds; ++round) {
                velmora_reader_info info{};
                if (velmora_get_info(readers[i], &info) != VELMORA_SUCCESS) {
                    ++failed;
                } else if (info.power_dbm != 10 + i) {
                    ++wrong;
                }
                std::uint8_t word[2] = {};
                size_t length = 0;
                // One word is two bytes, and length is tested before the bytes are compared.
                if (velmora_read(readers[i], &tag, VELMORA_BANK_USER, 0, 1, 0, word, 2, &length) !=
                    VELMORA_SUCCESS) {
                    ++failed;
                } else if (length != 2 || word[0] != 0xA0 || word[1] != i) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Cleared only after the workers have finished, so the C interface stays busy for as long as
    // they run.
    running = false;
    c_thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    CloseNetPort(c_handle);
    for (velmora_reader* reader : readers)
        velmora_close(reader);
}

TEST(ReaderThreads, ASilentReaderHoldsUpNoOther) {
    velmora_reader* silent = nullptr;
    velmora_reader* good = nullptr;
    // The fault applies to command 0x47 alone, so the open succeeds and only the GPIO query goes
    // unanswered.
    ASSERT_EQ(velmora_open("sim:?fault=cmd=0x47,silent", &silent, nullptr), VELMORA_SUCCESS);
    ASSERT_EQ(velmora_open("sim:", &good, nullptr), VELMORA_SUCCESS);
    std::atomic<bool> in_flight{false};
    std::thread waiting([&] {
        in_flight = true;
        std::uint8_t state = 0;
        EXPECT_EQ(velmora_get_gpio(silent, &state), VELMORA_ERROR_NO_ANSWER);
    });
    // Timing starts only once the other thread has reached its call; otherwise the inventories
    // might be over before it ran.
    while (!in_flight)
        std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    velmora_tag tags[32];
    size_t count = 0;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(velmora_inventory(good, nullptr, tags, 32, &count), VELMORA_SUCCESS);
    }
    // Taken before the join, so the silent reader's own wait is not included. If the two shared a
    // lock, the inventories would have to sit out that wait.
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 500);
    waiting.join();
    velmora_close(silent);
    velmora_close(good);
}

// A call's detail belongs to the thread that made it: another thread's call on the same
// reader in between (a success, or the watch's rounds) leaves it as it was.
TEST(ReaderThreads, EachThreadKeepsTheDetailOfItsOwnLastCall) {
    velmora_reader* reader = nullptr;
    ASSERT_EQ(velmora_open("sim:", &reader, nullptr), VELMORA_SUCCESS);
    // Leaves a failure as this thread's last result, which the other thread's success must not
    // replace.
    ASSERT_EQ(velmora_set_power(reader, 200), VELMORA_ERROR_PARAMETER);
    std::thread other([&] {
        velmora_reader_info info{};
        EXPECT_EQ(velmora_get_info(reader, &info), VELMORA_SUCCESS);
        velmora_error_detail detail{};
        velmora_last_error(reader, &detail);
        EXPECT_EQ(detail.kind, VELMORA_SUCCESS);
    });
    // Joined before the detail is read, so the other call has certainly come in between.
    other.join();
    velmora_error_detail detail{};
    ASSERT_EQ(velmora_last_error(reader, &detail), VELMORA_SUCCESS);
    EXPECT_EQ(detail.kind, VELMORA_ERROR_PARAMETER);
    EXPECT_NE(std::string(detail.message), "");

    // A thread that made no call on the reader gets the last call's of any thread.
    std::thread stranger([&] {
        velmora_error_detail seen{};
        velmora_last_error(reader, &seen);
        EXPECT_EQ(seen.kind, VELMORA_SUCCESS);  // the other thread's get_info came last
    });
    stranger.join();

    // With a watch inventorying the field, every failing read keeps its own detail.
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    velmora_watch* watch = nullptr;
    ASSERT_EQ(velmora_watch_start(
                  reader, &options, [](void*, const velmora_event*) {}, nullptr, &watch),
              VELMORA_SUCCESS);
    velmora_selector absent{};
    absent.kind = VELMORA_SELECT_EPC;
    absent.epc_length = 12;
    // An EPC meant to match no tag in the field, so each read below has to fail.
    std::fill_n(absent.epc, 12, std::uint8_t{0x5A});
    int mislaid = 0;
    for (int i = 0; i < 200; ++i) {
        std::uint8_t data[4] = {};
        size_t length = 0;
        // The status is kept to compare with the detail fetched next; this thread makes no other
        // call on the reader in between, though the watch may.
        const int status =
            velmora_read(reader, &absent, VELMORA_BANK_TID, 0, 2, 0, data, sizeof data, &length);
        velmora_error_detail found{};
        velmora_last_error(reader, &found);
        // A successful read counts too, since the tag does not exist. Otherwise the detail must
        // carry the very status just returned; one left by a successful watch round would not.
        if (status == VELMORA_SUCCESS || found.kind != status) ++mislaid;
    }
    velmora_watch_free(watch);
    EXPECT_EQ(mislaid, 0) << "reads whose detail was another call's";
    velmora_close(reader);
}

}  // namespace
