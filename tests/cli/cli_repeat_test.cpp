// Repeated inventories as a user runs them: no pause after the last round, exit status 1 when
// any round failed, a reader lost and back again on the same port reached again, and Ctrl-C
// twice ending at once with the totals so far.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "cli_fixture.h"

namespace velmora::cli_testing {
namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Timed {
    std::vector<std::string> args;
    double at_least, below;  // seconds
};

void PrintTo(const Timed& timed, std::ostream* out) {
    *out << ::testing::PrintToString(timed.args);
}

class CliRoundPauses : public ::testing::TestWithParam<Timed> {};

TEST_P(CliRoundPauses, ComeOnlyBetweenRounds) {
    const Timed& timed = GetParam();
    SimServer sim(false);
    ASSERT_TRUE(sim.up());
    std::vector<std::string> args = {"inventory"};
    args.insert(args.end(), timed.args.begin(), timed.args.end());
    const auto start = Clock::now();
    const Finished done = sim.Run(args);
    const double seconds = SecondsSince(start);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_GE(seconds, timed.at_least);
    EXPECT_LT(seconds, timed.below);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliRoundPauses,
                         ::testing::Values(Timed{{"--rounds", "1", "--interval", "3000"}, 0, 1.5},
                                           Timed{{"--duration", "1", "--interval", "3000"}, 0, 1.5},
                                           Timed{
                                               {"--rounds", "3", "--interval", "300"}, 0.6, 1.8}));

TEST(CliRepeat, ExitsWith1WhenAnyRoundFailed) {
    SimServer sim(false, {"--fault", "cmd=0x01,times=1,status=0xFE"});
    ASSERT_TRUE(sim.up());
    const Finished done = sim.Run({"inventory", "--rounds", "3"});
    EXPECT_EQ(done.status, 1);
    EXPECT_THAT(done.err, HasSubstr("velmora inventory: round 1: the reader does not know this "
                                    "command (status 0xFE)"));
    EXPECT_THAT(done.out, HasSubstr("--- inventory: 3 rounds in "));
    EXPECT_THAT(done.out, HasSubstr("errors: 1 (status 0xFE 1)"));
}

TEST(CliRepeat, AReaderLostAndBackOnItsPortIsReachedAgain) {
    auto sim = std::make_unique<SimServer>(true);
    ASSERT_TRUE(sim->up());
    const int port = sim->port();
    std::vector<std::string> args = sim->connection();
    args.insert(args.end(), {"inventory", "--watch", "--json", "--interval", "50"});
    Background watch(args);
    ASSERT_THAT(watch.ReadLine(), HasSubstr("\"epc\""));

    sim.reset();  // the reader goes away...
    sim = std::make_unique<SimServer>(true, std::vector<std::string>{}, port);  // ...and is back
    ASSERT_TRUE(sim->up());
    // Lines of the rounds before, then the failed round, then tag reads again.
    bool failed = false, back = false;
    for (int line = 0; line < 100000 && !back; ++line) {
        const std::string text = watch.ReadLine(15000);
        ASSERT_FALSE(text.empty()) << "the watch stopped printing";
        if (text.find("\"error\"") != std::string::npos) failed = true;
        if (failed && text.find("\"epc\"") != std::string::npos) back = true;
    }
    EXPECT_TRUE(back);
    const Finished done = watch.Interrupt();
    EXPECT_EQ(done.status, 1);  // a round failed
    EXPECT_THAT(done.err, HasSubstr("velmora inventory: reconnecting to 127.0.0.1:"));
    EXPECT_THAT(done.err, HasSubstr("velmora inventory: reconnected"));
}

TEST(CliRepeat, ASecondCtrlCEndsAtOnceWithTheTotals) {
    // One tag, its answer in chunks a second apart: each round takes two seconds or more.
    const TempFile tags(R"({"gen2": [{"epc": "E2003412013050001000A000"}], "iso6b": []})");
    SimServer sim(false, {"--tags", tags.path(), "--fault", "cmd=0x01,split=10:1000"});
    ASSERT_TRUE(sim.up());
    std::vector<std::string> args = sim.connection();
    args.insert(args.end(), {"inventory", "--watch"});
    Background watch(args);
    ASSERT_THAT(watch.ReadLine(), HasSubstr("E2003412013050001000A000"));
    // The line comes at the end of a round; a stop asked for between rounds ends the watch
    // normally, so the first Ctrl-C waits until the next round's exchange is under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.ReadErrorLine(),
              "velmora: stopping after the exchange under way (Ctrl-C again stops at once)");
    const auto start = Clock::now();
    watch.Signal(SIGINT);
    const Finished done = watch.Wait();
    EXPECT_LT(SecondsSince(start), 0.8);  // not after the exchange in flight
    EXPECT_EQ(done.status, 130);
    EXPECT_THAT(done.out, HasSubstr("--- inventory: "));
    EXPECT_THAT(done.out, HasSubstr(" distinct tags, "));
}

}  // namespace
}  // namespace velmora::cli_testing
