// The service commands end to end: calibration, self-test, module identity and AT mode, over
// a pseudo-terminal and over loopback TCP to the simulated reader.
#include <velmora.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim/sim_reader_test.h"

namespace velmora::testing {
namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

// Adds shortcuts to the simulator's calibration state and to the adjustment block. Tests send a
// command through the library, then either read the value back with its counterpart or look it up
// in the simulator. Where a call returns before the answer has come, LetLateAnswersArrive must run
// before the next exchange.
class ServiceEndToEnd : public SimReaderTest {
  protected:
    sim::Calibration Calibration() { return Settings().calibration; }
    // Sets how long the simulated automatic run takes, and so how late its answer comes.
    void SetCalibrationRun(int ms) {
        State([ms](sim::ReaderState& s) { s.options.calibration_run = sim::Milliseconds(ms); });
    }
    // Reads all 148 bytes: the power list in 0 to 30, the DAC in 31, the DC offset in 32 and 33,
    // the QS pair in 34 and 35, then from 36 eight bytes for each A value selector.
    Bytes AdjustBlock() {
        unsigned char block[148] = {};
        EXPECT_EQ(GetAdjustPara(&address_, block, handle_), 0);
        return Bytes(block, block + 148);
    }
    // An answer the library gave up on may still be on its way: let it arrive and be
    // discarded before the next exchange.
    static void LetLateAnswersArrive(int ms) {
        // The caller picks a time longer than the rest of the reader's delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

TEST_P(ServiceEndToEnd, DacQsAndPowerListReadBack) {
    ASSERT_EQ(SetDAC(&address_, 0x44, handle_), 0);
    unsigned char dac = 0;
    ASSERT_EQ(GetDAC(&address_, &dac, handle_), 0);
    EXPECT_EQ(dac, 0x44);

    ASSERT_EQ(SetQS(&address_, 0x12, 0x34, handle_), 0);
    unsigned char qs[2] = {};
    ASSERT_EQ(GetQS(&address_, &qs[0], &qs[1], handle_), 0);
    EXPECT_EQ(Bytes(qs, qs + 2), (Bytes{0x12, 0x34}));

    unsigned char check = 0xEE;
    ASSERT_EQ(CheckPowerParameter(&address_, &check, handle_), 0);
    EXPECT_EQ(check, 1);  // no list stored yet
    unsigned char table[31];
    // The values 1 to 31 are all different and none is 0, so a shifted or missing entry shows in
    // the block.
    for (unsigned char i = 0; i < 31; ++i)
        table[i] = static_cast<unsigned char>(i + 1);
    unsigned char result = 0xEE;
    ASSERT_EQ(SolidifyDACandPowerlist(&address_, table, &result, handle_), 0);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(CheckPowerParameter(&address_, &check, handle_), 0);
    // The check value went from 1 to 0, so 0 means that a list is stored.
    EXPECT_EQ(check, 0);

    unsigned char info[9] = {};
    ASSERT_EQ(GetStartInformation(&address_, &info[0], &info[1], &info[2], &info[3], &info[4],
                                  &info[5], &info[6], &info[7], &info[8], handle_),
              0);
    // The fourth byte is the DAC value set at the start of the test.
    EXPECT_EQ(Bytes(info, info + 9), (Bytes{0x03, 0x01, 30, 0x44, 0x31, 0x80, 0, 1, 0x01}));

    // The adjustment block: the list, the DAC, the DC offset, the QS values, the A values.
    unsigned short offset = 0x0123;
    ASSERT_EQ(SetDCOffset(&address_, &offset, handle_), 0);
    unsigned int first = 0x01020304, second = 256;
    // Each selector has two 32-bit values, so selector 2 starts at 36 + 2 * 8 = 52.
    ASSERT_EQ(SetAValue(&address_, 2, &first, &second, handle_), 0);
    const Bytes block = AdjustBlock();
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 31), Bytes(table, table + 31));
    EXPECT_EQ(block[31], 0x44);
    // The DC offset is stored low byte first, 0x0123 as 23 01, followed by the two QS values in
    // the order they were set. The A values are low byte first too: 256 becomes 00 01 00 00.
    EXPECT_EQ(Bytes(block.begin() + 32, block.begin() + 36), (Bytes{0x23, 0x01, 0x12, 0x34}));
    EXPECT_EQ(Bytes(block.begin() + 36 + 16, block.begin() + 36 + 24),
              (Bytes{0x04, 0x03, 0x02, 0x01, 0x00, 0x01, 0x00, 0x00}));
    // A selector the reader does not have: its Status, the values untouched.
    EXPECT_EQ(SetAValue(&address_, 8, &first, &second, handle_), 0xFF);
}

TEST_P(ServiceEndToEnd, TestAndCheckCommands) {
    ASSERT_EQ(RfOutput(&address_, 0x02, handle_), 0);
    EXPECT_EQ(Calibration().rf_output, 0x02);
    unsigned char result = 0xEE;
    ASSERT_EQ(DeleteRfOutput(&address_, &result, handle_), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Calibration().rf_output, 0);

    unsigned int frequency = 915250;
    ASSERT_EQ(EnableTestFreq(&address_, &frequency, 1, handle_), 0);
    EXPECT_EQ(Calibration().test_frequency, 915250u);
    EXPECT_EQ(Calibration().test_frequency_on, 1);

    ASSERT_EQ(SetRfPower(&address_, 20, handle_), 0);
    unsigned short ad = 0;
    ASSERT_EQ(GetADValue(&address_, 0, &ad, handle_), 0);
    // The simulator derives the reading from the power, here 20, so the power must be set first:
    // 200 + 25 * 20 = 700. Selector 1 gives 20 + 20 = 40.
    EXPECT_EQ(ad, 200 + 25 * 20);
    ASSERT_EQ(GetADValue(&address_, 1, &ad, handle_), 0);
    EXPECT_EQ(ad, 20 + 20);

    // The reflected value starts as 0xEEEE, so that the 0 below must have been written.
    unsigned short forward = 0, reflected = 0xEEEE;
    ASSERT_EQ(GetCheckPWR(&address_, &forward, &reflected, handle_), 0);
    // Forward is ten times the power: 200 at 20, and 300 at 30 further down.
    EXPECT_EQ(forward, 200);
    EXPECT_EQ(reflected, 0);
    ASSERT_EQ(SetCheckAnt(&address_, 1, handle_), 0);
    ASSERT_EQ(SetRfPower(&address_, 30, handle_), 0);
    ASSERT_EQ(GetCheckPWR(&address_, &forward, &reflected, handle_), 0);
    EXPECT_EQ(forward, 300);
    // With the antenna check switched on the reflected value is no longer 0.
    EXPECT_EQ(reflected, 100);

    unsigned char address = 0xFF;
    ASSERT_EQ(SetFlashRom(&address, handle_), 0);
    EXPECT_EQ(address, 0xFF);  // never written
    EXPECT_TRUE(Settings().flash_saved);
}

TEST_P(ServiceEndToEnd, SelfTestModeInAndOutByTheBareByte) {
    unsigned char address = 0xFF;
    ASSERT_EQ(InSelfTestMode(&address, 1, handle_), 0);
    EXPECT_EQ(address, address_);
    // Asks the simulator, as the result only shows that an answer came.
    EXPECT_TRUE(Calibration().self_test);
    address = 0xFF;
    ASSERT_EQ(InSelfTestMode(&address, 0, handle_), 0);  // the lone 0xA5
    EXPECT_EQ(address, address_);
    EXPECT_FALSE(Calibration().self_test);
}

TEST_P(ServiceEndToEnd, IdentityValuesReadBack) {
    unsigned int serial = 0x00C0FFEE;
    ASSERT_EQ(SetSeriaNo(&address_, &serial, handle_), 0);  // the default guard
    unsigned int back = 0;
    ASSERT_EQ(GetSeriaNo(&address_, &back, handle_), 0);
    EXPECT_EQ(back, 0x00C0FFEEu);

    // Another guard than the reader's: refused, the serial number stays.
    ASSERT_EQ(SetSerialNumberGuard(0x12, 0x34), 0);
    // Differs from the stored number, so an accepted write would show in the read below.
    serial = 1;
    EXPECT_EQ(SetSeriaNo(&address_, &serial, handle_), 0xFF);
    // The guard is set without a handle and so applies to the whole library. It has to go back to
    // the default, or later serial number writes in this process would be refused.
    ASSERT_EQ(SetSerialNumberGuard(0x56, 0x4D), 0);
    ASSERT_EQ(GetSeriaNo(&address_, &back, handle_), 0);
    EXPECT_EQ(back, 0x00C0FFEEu);

    ASSERT_EQ(SetWorkTime(&address_, 5, 7, handle_), 0);
    unsigned char work[2] = {};
    ASSERT_EQ(GetWorkTime(&address_, &work[0], &work[1], handle_), 0);
    EXPECT_EQ(Bytes(work, work + 2), (Bytes{5, 7}));

    unsigned char address = 0xFF;
    ASSERT_EQ(SetCustomFunction(&address, 0x5A, handle_), 0);
    EXPECT_EQ(address, address_);
    unsigned char custom = 0;
    address = 0xFF;
    ASSERT_EQ(GetCustomFunction(&address, &custom, handle_), 0);
    EXPECT_EQ(address, address_);
    EXPECT_EQ(custom, 0x5A);

    // Put straight into the simulator, since the test only reads this value through the library.
    State([](sim::ReaderState& s) { s.settings.module_version = 0x0315; });
    address = 0xFF;
    unsigned short version = 0;
    ASSERT_EQ(GetModuleVersion(&address, &version, handle_), 0);
    EXPECT_EQ(version, 0x0315);
    EXPECT_EQ(address, 0xFF);  // never written

    ASSERT_EQ(SetCommType(&address_, 2, handle_), 0);
    EXPECT_EQ(Settings().comm_type, 2);
}

// The automatic runs take seconds; on serial and USB links the library waits up to 10 s for
// the first byte, on TCP only its ordinary limits.
TEST_P(ServiceEndToEnd, AutomaticRunsAnsweredSlowly) {
    // On serial links 2 s lies well within the 10 s wait. On TCP the run must stay below the one
    // second without data, hence 500 ms.
    const int run = Serial() ? 2000 : 500;
    SetCalibrationRun(run);
    // Both commands have the same signature, so one loop runs them through a function pointer.
    for (auto* command : {&AutoTable, &AutoOffset}) {
        const auto start = Clock::now();
        ASSERT_EQ(command(&address_, handle_), 0);
        // Only a lower bound: it proves that the call waited for the end of the run, and a slow
        // machine cannot break it.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(run));
    }
    EXPECT_EQ(Calibration().auto_runs, 2);
    EXPECT_NE(AdjustBlock()[100], 0);  // the table of the run

    if (!Serial()) {
        // Past the TCP no-data limit of one second: a time-out.
        SetCalibrationRun(1600);
        EXPECT_EQ(AutoOffset(&address_, handle_), VELMORA_ERR_COMM);
        // The library gives up after about 1 s of the 1.6 s run, so the answer is some 600 ms away
        // and 800 ms covers it.
        LetLateAnswersArrive(800);
        unsigned char dac = 0;
        // The link is still in step: the late answer was not taken for this one.
        EXPECT_EQ(GetDAC(&address_, &dac, handle_), 0);
    }
}

TEST_P(ServiceEndToEnd, AtModeAndPassThrough) {
    State([](sim::ReaderState& s) {
        // The last two bytes, 05 00, look like the start of the answer 05 00 4D 00, so the library
        // must find the real frame behind a false beginning.
        s.options.at_chatter = {'+', '+', '+', '\r', '\n', 'O', 'K', '\r', '\n', 0x05, 0x00};
    });
    unsigned char address = 0xFF;
    unsigned char payload[3] = {0x10, 0x20, 0x30};
    unsigned char answer[250] = {};
    unsigned char answer_length = 0xEE;
    if (Serial()) {
        std::string received;
        // Collects the hex text of received data, which is direction 1. The callback captures
        // nothing and gets the string through its context pointer.
        SetFrameTrace(
            [](void* context, int direction, const char* hex, int, int) {
                if (direction == 1) *static_cast<std::string*>(context) += hex;
            },
            &received);
        const int result = ChangeATMode(&address, 1, handle_);
        // Switched off before the assertion: a failed ASSERT leaves the test, and the trace would
        // keep a pointer to the destroyed string.
        SetFrameTrace(nullptr, nullptr);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(address, address_);
        // The answer came behind the chatter.
        EXPECT_EQ(received.rfind("2B 2B 2B 0D 0A 4F 4B 0D 0A 05 00 05 00 4D 00 ", 0), 0u)
            << received;
        EXPECT_TRUE(Settings().at_mode);

        address = 0xFF;
        ASSERT_EQ(TransparentCMD(&address, 0x01, 3, payload, &answer_length, answer, handle_), 0);
        EXPECT_EQ(answer_length, 3);
        EXPECT_EQ(Bytes(answer, answer + 3), Bytes(payload, payload + 3));
        EXPECT_EQ(address, 0xFF);  // never written
        // A null payload is accepted when its length is 0.
        ASSERT_EQ(TransparentCMD(&address, 0x01, 0, nullptr, &answer_length, answer, handle_), 0);
        EXPECT_EQ(answer_length, 0);

        // The longest payload: a 256-byte request and a 256-byte answer.
        unsigned char longest[251];
        // One byte more than the limit, so the refused call below still points at 251 real bytes.
        // The values 0 to 250 each fit into a byte.
        for (int i = 0; i < 251; ++i)
            longest[i] = static_cast<unsigned char>(i);
        ASSERT_EQ(TransparentCMD(&address, 0x02, 250, longest, &answer_length, answer, handle_), 0);
        EXPECT_EQ(answer_length, 250);
        EXPECT_EQ(Bytes(answer, answer + 250), Bytes(longest, longest + 250));
        const auto before = State([](sim::ReaderState& s) { return s.requests_answered; });
        EXPECT_EQ(TransparentCMD(&address, 0x02, 251, longest, &answer_length, answer, handle_),
                  VELMORA_ERR_PARAMETER);
        // The library turned down the length itself, and no request reached the reader.
        EXPECT_EQ(State([](sim::ReaderState& s) { return s.requests_answered; }), before);

        ASSERT_EQ(ChangeATMode(&address, 0, handle_), 0);
        EXPECT_FALSE(Settings().at_mode);
    } else {
        // Serial only: the request goes out, the library does not wait for the answer.
        EXPECT_EQ(ChangeATMode(&address, 1, handle_), VELMORA_ERR_INVALID_HANDLE);
        EXPECT_EQ(address, 0xFF);
        // The call did not wait, so the reader needs a moment to take in the request before its
        // state is checked.
        LetLateAnswersArrive(100);
        // The reader has switched although the call returned an error.
        EXPECT_TRUE(Settings().at_mode);
        const auto before = State([](sim::ReaderState& s) { return s.requests_answered; });
        EXPECT_EQ(TransparentCMD(&address, 0x01, 3, payload, &answer_length, answer, handle_),
                  VELMORA_ERR_INVALID_HANDLE);
        // Still the start value: without an answer the library writes no length.
        EXPECT_EQ(answer_length, 0xEE);
        LetLateAnswersArrive(100);
        // One more request was answered, which shows that the command went out in spite of the
        // error.
        EXPECT_EQ(State([](sim::ReaderState& s) { return s.requests_answered; }), before + 1);
        unsigned char dac = 0;
        // The unread answers have been discarded and normal commands work again.
        EXPECT_EQ(GetDAC(&address_, &dac, handle_), 0);
    }
}

// Runs each test over both links. The tests that behave differently branch on Serial().
INSTANTIATE_TEST_SUITE_P(Transports, ServiceEndToEnd,
                         ::testing::Values(SimLinkTransport::kPty, SimLinkTransport::kTcp),
                         TransportName);

}  // namespace
}  // namespace velmora::testing
