// One sweep per transport: every exported function of the configuration, region, ISO
// 18000-6B, baud-rate and service commands called once against the simulated reader, each
// with the result it must give there. The table is checked against the export lists, so a
// function added later without a row here shows.
#include <velmora.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim/sim_reader_test.h"

namespace velmora::testing {
namespace {

using Bytes = std::vector<unsigned char>;

// Calls each listed library function once, in table order, over both transports. Table builds rows
// of name, deferred call and expected result; the test runs them and finally compares their names
// with the export lists. The rows share one simulated reader and the fixture's buffers, so order
// matters: many getters check what an earlier setter left behind, such as power 25 or DAC 0x50.
// This constant marks a row whose TCP result equals its pty result, which means -1 cannot itself
// be an expected TCP result.
constexpr int kAsReader = -1;  // the reader's answer on this transport is 0 as well

// The call is stored, not run, when the table is built. Leaving out the last field makes the pty
// result hold for TCP as well.
struct Row {
    const char* name;
    std::function<int()> call;
    int pty;              // expected result over the pty
    int tcp = kAsReader;  // over TCP, when it differs
};

// Gathers the names from one text file per family, skipping blank lines and those starting with #.
// A name listed in two families counts once, because the result is a set.
std::set<std::string> ExportedNames(const std::vector<std::string>& families) {
    std::set<std::string> names;
    for (const std::string& family : families) {
        std::ifstream list(std::string(VELMORA_EXPORT_LISTS) + "/" + family + ".txt");
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. A missing list is recorded as a failure and adds no names.
        EXPECT_TRUE(list.good()) << family;
        for (std::string line; std::getline(list, line);) {
            if (!line.empty() && line[0] != '#') names.insert(line);
        }
    }
    return names;
}

class SweepEndToEnd : public SimReaderTest {
  protected:
    void SetUp() override {
        // The base setup comes first because State needs the simulated reader to exist.
        SimReaderTest::SetUp();
        State([](sim::ReaderState& s) { s.options.calibration_run = sim::Milliseconds(100); });
    }
    // Over TCP the AT-mode commands return at once; their answer comes later and is dropped
    // before the next exchange.
    void LetLateAnswerArrive() {
        // Called after the command, so that the late bytes are already there to be dropped when
        // the next exchange starts. On the serial link it does nothing.
        if (!Serial()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    std::vector<Row> Table();

    // Scratch space for the rows. It is not cleared between them, so a row that passes input
    // through a buffer fills it first.
    unsigned char u8[16] = {};
    unsigned short u16[2] = {};
    unsigned int u32[2] = {};
    int errorCode = 0;
    unsigned char block[256] = {};
    // tag1 is the tag the inventory and read rows expect; tag2 takes the write and the lock, which
    // keeps tag1's contents unchanged for reading.
    Bytes tag1 = {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};
    Bytes tag2 = {0xE0, 0x04, 0x01, 0x00, 0xAB, 0xCD, 0xEF, 0x01};
};

// Needs an open link, because the handle is copied when the table is built. The rows also keep
// pointers into this fixture, so the table must not outlive it.
std::vector<Row> SweepEndToEnd::Table() {
    // A pointer and not a copy: the SetAddress row changes address_ through it, and the later rows
    // then send to 0x05 without being rebuilt.
    unsigned char* const a = &address_;
    const int h = handle_;
    return {
        {"SetSerialNumberGuard", [] { return SetSerialNumberGuard(0x56, 0x4D); }, 0},
        {"GetFrequency",
         [this] {
             char* texts[51] = {};
             const int r = GetFrequency(1, texts);
             // Entries start as null, so the check on 20 shows where filling stopped. Entries 0 to
             // 19 match the twenty channels of region 1, whose highest is 0x13.
             EXPECT_NE(texts[19], nullptr);
             EXPECT_EQ(texts[20], nullptr);
             return r;
         },
         0},
        {"SetAddress",
         [=] {
             const int r = SetAddress(a, 0x05, h);
             EXPECT_EQ(*a, 0x05);  // every later row talks to the new address
             return r;
         },
         0},
        {"SetRegion", [=] { return SetRegion(a, 0x31, 0x80, h); }, 0},
        {"SetRegionAndChannel", [=] { return SetRegionAndChannel(a, 1, 0, 19, h); }, 0},
        {"SetRegionWithDefaultChannel", [=] { return SetRegionWithDefaultChannel(a, 2, h); }, 0},
        {"SetInventoryScanTime", [=] { return SetInventoryScanTime(a, 10, h); }, 0},
        {"SetRfPower", [=] { return SetRfPower(a, 25, h); }, 0},
        {"BuzzerAndLEDControl", [=] { return BuzzerAndLEDControl(a, 1, 1, 1, h); }, 0},
        {"SetAntennaMultiplexing", [=] { return SetAntennaMultiplexing(a, 0x01, h); }, 0},
        {"SetBeepNotification", [=] { return SetBeepNotification(a, 1, h); }, 0},
        {"SetWorkMode", [=] { return SetWorkMode(a, 0, h); }, 0},
        {"SetEASSensitivity", [=] { return SetEASSensitivity(a, 2, h); }, 0},
        {"SetTriggerTime", [=] { return SetTriggerTime(a, 3, h); }, 0},
        {"SetMask",
         [=] {
             unsigned char start[2] = {0x00, 0x20};
             unsigned char mask[2] = {0xE2, 0x00};
             return SetMask(a, 1, start, 16, mask, h);
         },
         0},
        {"SetResponsePamametersofAuto_runningMode",
         [=] { return SetResponsePamametersofAuto_runningMode(a, 1, 0, h); }, 0},
        {"SetInventoryInterval", [=] { return SetInventoryInterval(a, 10, h); }, 0},
        {"SelectTagType", [=] { return SelectTagType(a, 0, h); }, 0},
        {"SetTIDParameter", [=] { return SetTIDParameter(a, 0, 0, h); }, 0},
        {"SetNotificationPulseOutput", [=] { return SetNotificationPulseOutput(a, 1, h); }, 0},
        {"GetSystemParameter",
         [=, this] {
             const int r =
                 GetSystemParameter(a, &u8[0], &u8[1], &u8[2], &u8[3], &u8[4], &u8[5], &u8[6],
                                    &u16[0], &u8[7], block, &u8[8], &u8[9], &u8[10], h);
             // Each value comes from a setter row above: power 25, work mode 0, auto-running 1 and
             // 0, interval 10, tag type 0, then mask bank 1 and 16 mask bits.
             EXPECT_EQ(Bytes(u8, u8 + 8), (Bytes{25, 0, 1, 0, 10, 0, 1, 16}));
             // Sixteen mask bits fill two bytes; the third is expected to be zero padding.
             EXPECT_EQ(Bytes(block, block + 3), (Bytes{0xE2, 0x00, 0x00}));
             // Sensitivity, trigger time and pulse output, from their rows above.
             EXPECT_EQ(Bytes(u8 + 8, u8 + 11), (Bytes{2, 3, 1}));
             return r;
         },
         0},
        {"SetRelay", [=] { return SetRelay(a, 1, h); }, 0},
        {"SetGPIO", [=] { return SetGPIO(a, 0x0A, h); }, 0},
        {"GetGPIOStatus",
         [=, this] {
             const int r = GetGPIOStatus(a, &u8[0], h);
             // Only the outputs set by the previous row show; the high four bits, which carry the
             // inputs, are 0.
             EXPECT_EQ(u8[0], 0x0A);
             return r;
         },
         0},
        {"SetReal_timeClock",
         [=] {
             unsigned char clock[6] = {27, 1, 2, 3, 4, 5};
             return SetReal_timeClock(a, clock, h);
         },
         0},
        {"GetTime",
         [=, this] {
             const int r = GetTime(a, u8, h);
             // Seconds are left out because the clock keeps running after it was set.
             EXPECT_EQ(Bytes(u8, u8 + 5), (Bytes{27, 1, 2, 3, 4}));
             return r;
         },
         0},
        {"SetRevDelay", [=] { return SetRevDelay(a, 3, h); }, 0},
        {"GetRevDelay",
         [=, this] {
             const int r = GetRevDelay(a, &u8[0], h);
             EXPECT_EQ(u8[0], 3);
             return r;
         },
         0},
        {"InventorySingle_6B",
         [=, this] {
             const int r = InventorySingle_6B(a, &u8[0], block, h);
             EXPECT_EQ(Bytes(block, block + 8), tag1);
             return r;
         },
         0},
        {"InventoryMultiple_6B",
         [=, this] {
             unsigned char compare[8] = {};
             const int r = InventoryMultiple_6B(a, 0, 0, 0, compare, &u8[0], block, &u32[0], h);
             EXPECT_EQ(u32[0], 3u);
             return r;
         },
         0},
        {"ReadData_6B",
         [=, this] {
             const int r = ReadData_6B(a, tag1.data(), 8, 7, block, &errorCode, h);
             EXPECT_EQ(std::string(block, block + 7), "VELMORA");
             return r;
         },
         0},
        {"WriteData_6B",
         [=, this] {
             unsigned char data[2] = {0x12, 0x34};
             // Writes bytes 50 and 51 before the next row locks byte 50; a locked byte no longer
             // accepts a write, so these rows cannot be swapped.
             return WriteData_6B(a, tag2.data(), 50, data, 2, &u8[0], &errorCode, h);
         },
         0},
        {"Lock_6B", [=, this] { return Lock_6B(a, tag2.data(), 50, &errorCode, h); }, 0},
        {"CheckLock_6B",
         [=, this] {
             const int r = CheckLock_6B(a, tag2.data(), 50, &u8[0], &errorCode, h);
             // Reports 1 because the Lock_6B row has just locked this byte.
             EXPECT_EQ(u8[0], 1);
             return r;
         },
         0},
        {"SetBaudRate", [=] { return SetBaudRate(a, 5, h); }, 0},
        {"InSelfTestMode", [=] { return InSelfTestMode(a, 0, h); }, 0},
        {"SetDAC", [=] { return SetDAC(a, 0x50, h); }, 0},
        {"GetDAC",
         [=, this] {
             const int r = GetDAC(a, &u8[0], h);
             EXPECT_EQ(u8[0], 0x50);
             return r;
         },
         0},
        {"CheckPowerParameter",
         [=, this] {
             const int r = CheckPowerParameter(a, &u8[0], h);
             EXPECT_EQ(u8[0], 1);
             return r;
         },
         0},
        {"SolidifyDACandPowerlist",
         [=, this] {
             unsigned char table[31];
             // Fills 31 entries with 0x40 to 0x5E, rising by one, so that a position can be
             // recognized by its value when the list is read back.
             for (unsigned char i = 0; i < 31; ++i)
                 table[i] = static_cast<unsigned char>(0x40 + i);
             return SolidifyDACandPowerlist(a, table, &u8[0], h);
         },
         0},
        {"GetStartInformation",
         [=, this] {
             const int r = GetStartInformation(a, &u8[0], &u8[1], &u8[2], &u8[3], &u8[4], &u8[5],
                                               &u8[6], &u8[7], &u8[8], h);
             // Gathers state from several rows: power 25, DAC 0x50, and 0x31 with 0x80 as the
             // region bytes. The region is the default of region 2, the last of the three region
             // rows to run.
             EXPECT_EQ(Bytes(u8, u8 + 9), (Bytes{3, 1, 25, 0x50, 0x31, 0x80, 0, 1, 1}));
             return r;
         },
         0},
        {"RfOutput", [=] { return RfOutput(a, 1, h); }, 0},
        {"DeleteRfOutput", [=, this] { return DeleteRfOutput(a, &u8[0], h); }, 0},
        {"EnableTestFreq",
         [=, this] {
             u32[0] = 902750;
             return EnableTestFreq(a, &u32[0], 1, h);
         },
         0},
        {"GetADValue",
         [=, this] {
             const int r = GetADValue(a, 0, &u16[0], h);
             // The expected 825 is written with 25, the power level the SetRfPower row leaves;
             // changing that row means looking at this number too.
             EXPECT_EQ(u16[0], 200 + 25 * 25);
             return r;
         },
         0},
        {"SetAValue",
         [=, this] {
             // Two different values, so the GetAdjustPara row can tell the first from the second.
             u32[0] = 7;
             u32[1] = 9;
             return SetAValue(a, 0, &u32[0], &u32[1], h);
         },
         0},
        {"AutoTable", [=] { return AutoTable(a, h); }, 0},
        {"AutoOffset", [=] { return AutoOffset(a, h); }, 0},
        {"GetAdjustPara",
         [=, this] {
             const int r = GetAdjustPara(a, block, h);
             // The block opens with the 31-entry list, whose first entry is 0x40, so index 31 is
             // the first byte after it and holds 0x50, the value given to SetDAC.
             EXPECT_EQ(block[0], 0x40);
             EXPECT_EQ(block[31], 0x50);
             // The two numbers from the SetAValue row start four bytes apart, at 36 and 40, with
             // the low byte first.
             EXPECT_EQ(block[36], 7);
             EXPECT_EQ(block[40], 9);
             return r;
         },
         0},
        {"SetCheckAnt", [=] { return SetCheckAnt(a, 0, h); }, 0},
        {"GetCheckPWR",
         [=, this] {
             const int r = GetCheckPWR(a, &u16[0], &u16[1], h);
             EXPECT_EQ(u16[0], 250);
             return r;
         },
         0},
        {"SetDCOffset",
         [=, this] {
             u16[0] = 0x0900;
             return SetDCOffset(a, &u16[0], h);
         },
         0},
        {"SetQS", [=] { return SetQS(a, 1, 2, h); }, 0},
        {"GetQS",
         [=, this] {
             const int r = GetQS(a, &u8[0], &u8[1], h);
             EXPECT_EQ(Bytes(u8, u8 + 2), (Bytes{1, 2}));
             return r;
         },
         0},
        {"SetFlashRom", [=] { return SetFlashRom(a, h); }, 0},
        {"SetSeriaNo",
         [=, this] {
             // 258 is 0x0102 and needs two bytes; cut down to one byte it would read back as 2.
             u32[0] = 258;
             return SetSeriaNo(a, &u32[0], h);
         },
         0},
        {"GetSeriaNo",
         [=, this] {
             const int r = GetSeriaNo(a, &u32[0], h);
             EXPECT_EQ(u32[0], 258u);
             return r;
         },
         0},
        {"GetModuleVersion",
         [=, this] {
             const int r = GetModuleVersion(a, &u16[0], h);
             EXPECT_EQ(u16[0], 0x0210);
             return r;
         },
         0},
        {"SetCommType", [=] { return SetCommType(a, 0, h); }, 0},
        {"SetWorkTime", [=] { return SetWorkTime(a, 1, 2, h); }, 0},
        {"GetWorkTime",
         [=, this] {
             const int r = GetWorkTime(a, &u8[0], &u8[1], h);
             EXPECT_EQ(Bytes(u8, u8 + 2), (Bytes{1, 2}));
             return r;
         },
         0},
        {"SetCustomFunction", [=] { return SetCustomFunction(a, 3, h); }, 0},
        {"GetCustomFunction",
         [=, this] {
             const int r = GetCustomFunction(a, &u8[0], h);
             EXPECT_EQ(u8[0], 3);
             return r;
         },
         0},
        {"ChangeATMode",
         [=, this] {
             const int r = ChangeATMode(a, 1, h);
             LetLateAnswerArrive();
             return r;
         },
         0, VELMORA_ERR_INVALID_HANDLE},
        {"TransparentCMD",
         [=, this] {
             unsigned char payload[2] = {0xAA, 0xBB};
             const int r = TransparentCMD(a, 0x01, 2, payload, &u8[0], block, h);
             // The echo is checked only on success. Over TCP the expected result is an error code,
             // and the buffers then hold no answer to compare.
             if (r == 0) {
                 EXPECT_EQ(Bytes(block, block + u8[0]), (Bytes{0xAA, 0xBB}));
             }
             LetLateAnswerArrive();
             return r;
         },
         0, VELMORA_ERR_INVALID_HANDLE},
    };
}

// A failed row does not stop the sweep, so one run reports each mismatch, labelled with the
// function's name.
TEST_P(SweepEndToEnd, EveryFunctionGivesItsExpectedResult) {
    const std::vector<Row> table = Table();
    std::set<std::string> named;
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // insert reports false when the name is already present, which catches a row copied
        // without renaming it.
        EXPECT_TRUE(named.insert(row.name).second) << "twice in the table";
        // The || binds tighter than the conditional: the pty column applies on a serial link, or
        // on TCP when the row gives no result of its own.
        const int expected = Serial() || row.tcp == kAsReader ? row.pty : row.tcp;
        EXPECT_EQ(row.call(), expected);
    }
    // Works both ways: an exported function without a row fails here, and so does a row whose name
    // is in none of the five lists.
    EXPECT_EQ(named, ExportedNames({"config", "region", "iso6b", "baud", "service"}));
}

INSTANTIATE_TEST_SUITE_P(Transports, SweepEndToEnd,
                         ::testing::Values(SimLinkTransport::kPty, SimLinkTransport::kTcp),
                         TransportName);

}  // namespace
}  // namespace velmora::testing
