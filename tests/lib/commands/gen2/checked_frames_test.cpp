// Every frame of a multi-frame answer is checked for its CRC and its reCmd before its data
// is used: a train with one spoilt frame hands out the data of the frames before it, and
// the result says what was wrong (0x31 for the CRC, 0xEE for the reCmd).
#include <velmora.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/lib/commands/gen2/samples.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing::gen2 {
namespace {

constexpr int kPort = 3;  // the port ScriptedSerialTest opens
constexpr unsigned char kFill = 0xEE;
constexpr int kCrc = VELMORA_ERR_CRC;
constexpr int kEcho = VELMORA_ERR_CMD_MISMATCH;

enum class Spoil { Crc, ReCmd };

// What a call handed out.
struct Outcome {
    int result;
    Bytes data;
    unsigned int count;
    unsigned char frameByte;
};

struct Call {
    const char* name;
    std::uint8_t code;
    // Frame `i` of the train (three frames, the last one final), answering command `cmd`.
    std::function<Bytes(std::size_t i, std::uint8_t cmd)> frame;
    // The data and the count that frame `i` carries for the caller.
    std::function<Bytes(std::size_t i)> data;
    std::function<unsigned int(std::size_t i)> count;
    std::function<Outcome()> run;
    int good;  // the result when no frame is spoilt
};

const Bytes kTags[] = {Counting(0x30, 12), Counting(0x50, 14), Counting(0x70, 3)};
const std::uint8_t kInventoryStatus[] = {3, 4, 1};
const std::uint8_t kBufferStatus[] = {3, 3, 1};

// A tag-buffer record: 11 bytes, the length byte L, then L bytes.
Bytes Record(std::size_t i) {
    Bytes record = Counting(static_cast<std::uint8_t>(0x10 * (i + 1)), 11);
    record.push_back(static_cast<std::uint8_t>(2 + i));
    const Bytes rest = Counting(0x80, 2 + i);
    record.insert(record.end(), rest.begin(), rest.end());
    return record;
}

unsigned char g_tagData[6100];
unsigned char g_frameByte;
unsigned int g_length;
unsigned int g_count;
int g_infoCount;

void ResetOutputs() {
    std::memset(g_tagData, kFill, sizeof g_tagData);
    g_frameByte = 0x5A;
    g_length = g_count = 0xDEAD;
    g_infoCount = -1;
}

Outcome Joined(int result) {
    return {result, Bytes(g_tagData, g_tagData + std::min(g_length, 6000u)), g_count, g_frameByte};
}

const std::vector<Call>& Calls() {
    static const std::vector<Call> calls = {
        {"Inventory_G2", 0x01,
         [](std::size_t i, std::uint8_t cmd) {
             return InventoryFrame(cmd, kInventoryStatus[i], std::uint8_t(0x81 + i),
                                   std::uint8_t(i + 1), kTags[i]);
         },
         [](std::size_t i) { return kTags[i]; }, [](std::size_t i) { return unsigned(i + 1); },
         [] {
             unsigned char address = kAddress;
             return Joined(Inventory_G2(&address, 0x04, 0x05, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0,
                                        0, 0, 0, g_tagData, &g_frameByte, &g_length, &g_count,
                                        kPort));
         },
         1},
        {"Fast_EPC_Inventory_G2", 0x00,
         [](std::size_t i, std::uint8_t cmd) {
             return InventoryFrame(cmd, kInventoryStatus[i], std::uint8_t(0x91 + i),
                                   std::uint8_t(i + 2), kTags[i]);
         },
         [](std::size_t i) { return kTags[i]; }, [](std::size_t i) { return unsigned(i + 2); },
         [] {
             unsigned char address = kAddress;
             return Joined(Fast_EPC_Inventory_G2(&address, 1, 2, 3, 4, &g_frameByte, g_tagData,
                                                 &g_length, &g_count, kPort));
         },
         1},
        {"ReadBuffer_G2", 0x72,
         [](std::size_t i, std::uint8_t cmd) {
             return Response(kReplyAddress, cmd, kBufferStatus[i],
                             Join({{std::uint8_t(i + 3)}, kTags[i]}));
         },
         [](std::size_t i) { return kTags[i]; }, [](std::size_t i) { return unsigned(i + 3); },
         [] {
             unsigned char address = kAddress;
             return Joined(ReadBuffer_G2(&address, &g_length, &g_count, g_tagData, kPort));
         },
         1},
        // Two records, then the closing Status 0 frame, which carries nothing for the caller.
        {"GetTagBufferInfo", 0x43,
         [](std::size_t i, std::uint8_t cmd) {
             return i < 2 ? Response(0x00, cmd, 0x01, Record(i)) : Response(0x00, cmd, 0x00);
         },
         [](std::size_t i) { return i < 2 ? Record(i) : Bytes{}; }, [](std::size_t) { return 0u; },
         [] {
             unsigned char address = kAddress;
             const int result = GetTagBufferInfo(&address, g_tagData, &g_infoCount, kPort);
             g_length = g_infoCount < 0 ? 0u : unsigned(g_infoCount);
             g_count = 0;
             return Joined(result);
         },
         0},
    };
    return calls;
}

struct Case {
    std::size_t call;
    std::size_t spoilt;  // index of the spoilt frame
    Spoil spoil;
};

std::string Describe(const Case& c) {
    return std::string(Calls()[c.call].name) + "_Frame" + std::to_string(c.spoilt) +
           (c.spoil == Spoil::Crc ? "_BadCrc" : "_WrongReCmd");
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return Describe(info.param);
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << Describe(c);
}

class CheckedFrames : public ScriptedSerialTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CheckedFrames, WalkEndsAtTheSpoiltFrame) {
    const Case& c = GetParam();
    const Call& call = Calls()[c.call];
    ResetOutputs();
    Bytes train;
    for (std::size_t i = 0; i < 3; ++i) {
        Bytes frame = call.frame(i, i == c.spoilt && c.spoil == Spoil::ReCmd
                                        ? static_cast<std::uint8_t>(call.code ^ 0x40)
                                        : call.code);
        if (i == c.spoilt && c.spoil == Spoil::Crc) frame.back() ^= 0x01;
        train = Join({train, frame});
    }
    reader.AnswerNextWrite(train);
    const Outcome outcome = call.run();

    Bytes before;
    unsigned int count = 0;
    for (std::size_t i = 0; i < c.spoilt; ++i) {
        before = Join({before, call.data(i)});
        count += call.count(i);
    }
    // A frame that carries nothing for the caller (the closing frame of the tag-buffer
    // answer) is not walked, so spoiling it spoils nothing.
    const bool carries_data = !call.data(c.spoilt).empty();
    if (!carries_data) {
        EXPECT_EQ(outcome.result, call.good);
        return;
    }
    EXPECT_EQ(outcome.result, c.spoil == Spoil::Crc ? kCrc : kEcho);
    EXPECT_EQ(outcome.data, before);
    EXPECT_EQ(outcome.count, count);
    EXPECT_EQ(g_tagData[before.size()], kFill);  // nothing of the spoilt frame is copied
    if (call.code <= 0x01) {
        // The frame byte is the last good data frame's, or the caller's own before any.
        EXPECT_EQ(outcome.frameByte, c.spoilt == 0 ? 0x5A : call.frame(c.spoilt - 1, call.code)[4]);
    }
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (std::size_t call = 0; call < Calls().size(); ++call)
        for (std::size_t spoilt = 0; spoilt < 3; ++spoilt)
            for (const Spoil spoil : {Spoil::Crc, Spoil::ReCmd})
                cases.push_back({call, spoilt, spoil});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Trains, CheckedFrames, ::testing::ValuesIn(AllCases()), CaseName);

// The same trains unspoilt: every frame's data comes through (the table's baseline).
TEST_F(ScriptedSerialTest, CheckedFramesIntactTrains) {
    for (const Call& call : Calls()) {
        SCOPED_TRACE(call.name);
        ResetOutputs();
        Bytes train;
        Bytes data;
        for (std::size_t i = 0; i < 3; ++i) {
            train = Join({train, call.frame(i, call.code)});
            data = Join({data, call.data(i)});
        }
        reader.AnswerNextWrite(train);
        const Outcome outcome = call.run();
        EXPECT_EQ(outcome.result, call.good);
        EXPECT_EQ(outcome.data, data);
    }
}

// A short buffer-read answer (fewer than 11 bytes, no tag data) is checked too when it is
// a whole frame.
TEST_F(ScriptedSerialTest, CheckedFramesShortBufferAnswer) {
    struct ShortCase {
        Bytes answer;
        int result;
    };
    Bytes bad_crc = BufferFrame(1, 0, {});
    bad_crc.back() ^= 0x80;
    const ShortCase cases[] = {{BufferFrame(1, 0, {}), 1},
                               {bad_crc, kCrc},
                               {Response(kReplyAddress, 0x32, 1, {0}), kEcho}};
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(Hex(c.answer));
        ResetOutputs();
        reader.AnswerNextWrite(c.answer);
        unsigned char address = kAddress;
        EXPECT_EQ(ReadBuffer_G2(&address, &g_length, &g_count, g_tagData, kPort), c.result);
        EXPECT_EQ(g_length, 0u);
        EXPECT_EQ(g_count, 0u);
    }
}

}  // namespace
}  // namespace velmora::testing::gen2
