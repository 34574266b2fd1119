// Opening serial links with the identification exchange, on the scripted OS.
#include <velmora.h>

#include <gtest/gtest.h>

#include "link/exchange_state.h"
#include "link/link_table.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

// Drives the library's port-open calls against a scripted serial port and a scripted clock. Each
// test queues the answers the peer will give, calls OpenComPort or AutoOpenComPort, then checks
// the result code, the caller's address and handle, and the library's global link tables. An open
// succeeds only once a valid identification answer arrives, so a test that queues none sees the
// failure path. Those tables outlive a single test, which is why the fixture resets them on both
// sides.
Bytes Identification(std::uint8_t address, std::uint8_t scan_time = 10) {
    return Response(address, 0x21, 0x00, {1, 2, 3, 4, 5, 6, 7, scan_time, 9, 10, 11, 12});
}

class OpenComTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetLibraryState(); }
    // Runs while platform still exists, since members are destroyed only after TearDown; several
    // tests end with a port open.
    void TearDown() override { ResetLibraryState(); }

    // Must stay declared above com3, which is initialised from it.
    ScriptedPlatform platform;
    ScriptedPeer& com3 = platform.AddSerial("scripted:COM3");
    unsigned char address = 0xFF;
    // Neither a port number used here nor the -1 of a failed open, so an untouched handle can be
    // told from a written one.
    int handle = 12345;
};

TEST_F(OpenComTest, IdentifiesTheReaderAndFinishes) {
    com3.AnswerNextWrite(Identification(0x00, 25));
    // Has to be in place before the open, because the log flag is set from this file's readability
    // at that moment.
    platform.readableFiles.insert("writelog.txt");
    ASSERT_EQ(OpenComPort(3, &address, VELMORA_BAUD_57600, &handle), 0);
    // Len 4 counts the address FF, the command 21 and two CRC bytes, but not itself.
    EXPECT_EQ(com3.LastWrite(), FromHex("04 FF 21 19 95"));
    EXPECT_EQ(address, 0x00);
    EXPECT_EQ(handle, 3);
    EXPECT_EQ(link::Exchange().scanTime, 25);
    EXPECT_EQ(link::Links().openFlag[3], 1);
    EXPECT_EQ(link::Links().logFlag[3], 1);

    // A second open without a close is refused and writes nothing.
    address = 0x33;
    // Differs from the 3 stored by the first open, so a refused call that wrote the handle again
    // would show.
    handle = 777;
    EXPECT_EQ(OpenComPort(3, &address, VELMORA_BAUD_57600, &handle), VELMORA_ERR_ALREADY_OPEN);
    EXPECT_EQ(address, 0x33);
    EXPECT_EQ(handle, 777);

    // After a close it opens again; the log switch is probed anew.
    ASSERT_EQ(CloseSpecComPort(3), 0);
    EXPECT_EQ(link::Links().openFlag[3], 0);
    platform.readableFiles.clear();
    com3.AnswerNextWrite(Identification(0x00));
    EXPECT_EQ(OpenComPort(3, &address, VELMORA_BAUD_57600, &handle), 0);
    EXPECT_EQ(link::Links().logFlag[3], 0);
}

TEST_F(OpenComTest, NoReaderMeansTwoAttemptsThenClosed) {
    const std::uint32_t start = platform.now;
    EXPECT_EQ(OpenComPort(3, &address, VELMORA_BAUD_57600, &handle), VELMORA_ERR_COMM);
    EXPECT_EQ(platform.now - start, 2 * 1001u);  // two silent attempts of just over 1 s
    EXPECT_EQ(com3.writes().size(), 2u);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, 0xFF);
    EXPECT_FALSE(com3.isOpen);
    EXPECT_EQ(link::Links().openFlag[3], 0);
    // Not left half-open: the next attempt is a fresh open, not 0x35.
    com3.AnswerNextWrite(Identification(0x05));
    EXPECT_EQ(OpenComPort(3, &address, VELMORA_BAUD_57600, &handle), 0);
    EXPECT_EQ(address, 0x05);
}

TEST_F(OpenComTest, SecondAttemptSucceedsAfterABadAnswer) {
    Bytes corrupted = Identification(0x00);
    // Changes a data byte and leaves the length alone, so the answer arrives whole but fails its
    // CRC.
    corrupted[5] ^= 0xFF;
    com3.AnswerNextWrite(corrupted);
    com3.AnswerNextWrite(Identification(0x00));
    EXPECT_EQ(OpenComPort(3, &address, VELMORA_BAUD_57600, &handle), 0);
    EXPECT_EQ(com3.writes().size(), 2u);
}

TEST_F(OpenComTest, AnswersThatDoNotIdentify) {
    const Bytes answers[] = {Response(0x00, 0x22, 0x00, Bytes(12, 0)),   // other command
                             Response(0x00, 0x21, 0x01, Bytes(12, 0))};  // reader Status
    for (const Bytes& answer : answers) {
        // Queued twice because an open makes two attempts; with one answer the second attempt
        // would test silence instead.
        com3.AnswerNextWrite(answer);
        com3.AnswerNextWrite(answer);
        EXPECT_EQ(OpenComPort(3, &address, VELMORA_BAUD_57600, &handle), VELMORA_ERR_COMM);
        EXPECT_EQ(handle, -1);
        EXPECT_FALSE(com3.isOpen);
    }
}

TEST_F(OpenComTest, PortThatCannotBeOpenedIsTriedFiveTimes) {
    com3.refuseOpen = true;
    EXPECT_EQ(OpenComPort(3, &address, VELMORA_BAUD_57600, &handle), VELMORA_ERR_COMM);
    EXPECT_EQ(handle, -1);
    com3.refuseOpen = false;
    com3.refuseLine = true;
    EXPECT_EQ(OpenComPort(3, &address, VELMORA_BAUD_57600, &handle), VELMORA_ERR_COMM);
    // Read once after both halves, so 5 is the total over the refused-open and the refused-line
    // call.
    EXPECT_EQ(com3.opens, 5);
}

TEST_F(OpenComTest, RefusesWhatItCannotUse) {
    EXPECT_EQ(OpenComPort(0, &address, 5, &handle), VELMORA_ERR_INVALID_HANDLE);
    EXPECT_EQ(OpenComPort(65536, &address, 5, &handle), VELMORA_ERR_INVALID_HANDLE);
    // A refused port number leaves the handle alone, unlike a failed exchange, which sets it to
    // -1.
    EXPECT_EQ(handle, 12345);
    EXPECT_EQ(OpenComPort(3, nullptr, 5, &handle), VELMORA_ERR_PARAMETER);
    EXPECT_EQ(OpenComPort(3, &address, 5, nullptr), VELMORA_ERR_PARAMETER);
    int com = 0;
    EXPECT_EQ(AutoOpenComPort(nullptr, &address, 5, &handle), VELMORA_ERR_PARAMETER);
    EXPECT_EQ(AutoOpenComPort(&com, &address, 5, nullptr), VELMORA_ERR_PARAMETER);
    EXPECT_EQ(com3.opens, 0);
}

TEST_F(OpenComTest, AutoOpenFindsTheFirstLivePort) {
    ScriptedPeer& com5 = platform.AddSerial("scripted:COM5");
    com3.AnswerNextWrite(Identification(0x03));
    com5.AnswerNextWrite(Identification(0x05));
    platform.AddSerial("scripted:COM1");  // present, but no reader on it
    int com = 0;
    ASSERT_EQ(AutoOpenComPort(&com, &address, VELMORA_BAUD_57600, &handle), 0);
    EXPECT_EQ(com, 3);
    EXPECT_EQ(handle, 3);
    EXPECT_EQ(address, 0x03);
    // The search stops at the first success, so COM 5 keeps its queued answer for the second
    // search.
    EXPECT_FALSE(com5.isOpen);
    // COM 3 is open now: the search passes over it (0x35) and finds COM 5.
    ASSERT_EQ(AutoOpenComPort(&com, &address, VELMORA_BAUD_57600, &handle), 0);
    EXPECT_EQ(com, 5);
    EXPECT_EQ(address, 0x05);
}

// COM 3 exists in the fixture but stays silent. Failure shows in both com (0 becomes -1) and
// handle (12345 becomes -1), while address keeps its input value.
TEST_F(OpenComTest, AutoOpenWithoutReadersReportsThePortTwelveResult) {
    int com = 0;
    EXPECT_EQ(AutoOpenComPort(&com, &address, VELMORA_BAUD_57600, &handle), VELMORA_ERR_COMM);
    EXPECT_EQ(com, -1);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(address, 0xFF);
}

}  // namespace
}  // namespace velmora::testing
