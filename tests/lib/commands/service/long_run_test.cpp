// The automatic table and offset runs wait far longer than other commands: on a serial
// link up to 10 s for the first byte and until 12 s have been reached for the whole answer,
// read one byte at a time with a 10 ms pause after every pass.
#include <velmora.h>

#include <gtest/gtest.h>

#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

using Command = int (*)(unsigned char*, int);

class LongRun : public ScriptedSerialTest {
  protected:
    // Runs the command and returns its result; `elapsedMs` is how long it took.
    int Run(Command command) {
        const std::uint32_t start = platform.now;
        const int result = command(&address, kPort);
        elapsedMs = platform.now - start;
        return result;
    }

    // The answer split into all but its last byte (100 ms after the request) and its last
    // byte, `last_at_ms` after the request.
    void AnswerEndingAt(std::uint8_t cmd, std::uint32_t last_at_ms) {
        const Bytes answer = Response(0x09, cmd, 0);
        reader.AnswerNextWriteInChunks({Bytes(answer.begin(), answer.end() - 1), {answer.back()}},
                                       {100, last_at_ms - 100});
    }

    unsigned char address = 0x00;
    std::uint32_t elapsedMs = 0;
};

struct LongCommand {
    const char* name;
    Command command;
    std::uint8_t cmd;
};
constexpr LongCommand kRuns[] = {{"AutoTable", AutoTable, 0x63}, {"AutoOffset", AutoOffset, 0x64}};

TEST_F(LongRun, AnswerAfterSeveralSecondsSucceeds) {
    for (const LongCommand& run : kRuns) {
        address = 0x00;
        reader.AnswerNextWrite(Response(0x09, run.cmd, 0), 9000);
        EXPECT_EQ(Run(run.command), 0) << run.name;
        EXPECT_EQ(address, 0x09) << run.name;
        EXPECT_GE(elapsedMs, 9000u) << run.name;
    }
}

TEST_F(LongRun, NoDataLimitIsTenSeconds) {
    for (const LongCommand& run : kRuns) {
        // The first byte at exactly 10 s still counts.
        reader.AnswerNextWrite(Response(0x09, run.cmd, 0), 10000);
        EXPECT_EQ(Run(run.command), 0) << run.name;

        // Nothing at all: given up just after 10 s (one pause past the limit at most).
        EXPECT_EQ(Run(run.command), 0x30) << run.name;
        EXPECT_GT(elapsedMs, 10000u) << run.name;
        EXPECT_LE(elapsedMs, 10011u) << run.name;
    }
}

TEST_F(LongRun, OverallLimitEndsTheReceiveWhenReached) {
    for (const LongCommand& run : kRuns) {
        AnswerEndingAt(run.cmd, 11980);
        EXPECT_EQ(Run(run.command), 0) << run.name;
        EXPECT_EQ(elapsedMs, 11980u) << run.name;

        // The frame's last byte never comes in time: the receive ends at 12 s exactly.
        AnswerEndingAt(run.cmd, 12000);
        EXPECT_EQ(Run(run.command), 0x30) << run.name;
        EXPECT_EQ(elapsedMs, 12000u) << run.name;
        platform.now += 1000;  // let the late byte come and go before the next request
    }
}

TEST_F(LongRun, SerialAnswerIsReadOneByteAtATime) {
    reader.AnswerNextWrite(Response(0x09, 0x63, 0));
    reader.readWaits.clear();
    EXPECT_EQ(Run(AutoTable), 0);
    EXPECT_EQ(reader.readWaits.size(), 6u);  // one read per byte of the 6-byte answer
}

}  // namespace
}  // namespace velmora::testing
