// ISO 18000-6B commands: request bytes, address write-back, tag error code and unpack rules.
#include <velmora.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

using Iso6b = ScriptedSerialTest;

// The calls get this array, while the expected frames are composed from kUid, a copy made at
// start-up. kUid has to stay above kMemoryCases, which joins it into its request data during the
// same initialization.
unsigned char g_uid[8] = {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};
const Bytes kUid(g_uid, g_uid + 8);
// The caller's address and the one in the reader's answers differ, so a write-back shows in the
// address variable.
constexpr std::uint8_t kCaller = 0x07;
constexpr std::uint8_t kReader = 0x2A;
// Neither -1 nor a one-byte error code can equal this value, so finding it again proves that the
// error code was not stored.
constexpr int kUnset = 0x5A5A;

// The four memory commands, each as one call with a tag error code.
struct MemoryCase {
    std::string name;
    std::uint8_t cmd;
    Bytes data;              // request Data
    // CheckLock_6B is the one case with false here. The outcomes table applies the flag to Status
    // 0x01 as well as to 0xFC.
    bool addressOnTagError;  // the address is written back on Status 0xFC
    // Takes the address, the error code and the port. Each lambda fixes the remaining arguments,
    // so commands with different signatures run through the same test body.
    std::function<int(unsigned char*, int*, int)> call;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MemoryCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.name;
}

// The output and input buffers are globals because the lambdas in kMemoryCases capture nothing and
// can only reach objects with static storage.
unsigned char g_buffer[300];
unsigned char g_written;
unsigned char g_lockState;
unsigned char g_writeData[4] = {0xDE, 0xAD, 0xBE, 0xEF};

// The data column is what follows the command byte: the start address, the eight UID bytes, then
// the command's own part. ReadData_6B ends with the count 4, and WriteData_6B ends with the four
// bytes themselves and no separate count.
const MemoryCase kMemoryCases[] = {
    {"ReadData_6B", 0x52, Join({{0x10}, kUid, {0x04}}), true,
     [](auto* a, int* e, int h) { return ReadData_6B(a, g_uid, 0x10, 4, g_buffer, e, h); }},
    {"WriteData_6B", 0x53, Join({{0x20}, kUid, {0xDE, 0xAD, 0xBE, 0xEF}}), true,
     [](auto* a, int* e, int h) {
         return WriteData_6B(a, g_uid, 0x20, g_writeData, 4, &g_written, e, h);
     }},
    {"Lock_6B", 0x55, Join({{0x30}, kUid}), true,
     [](auto* a, int* e, int h) { return Lock_6B(a, g_uid, 0x30, e, h); }},
    {"CheckLock_6B", 0x54, Join({{0x31}, kUid}), false,
     [](auto* a, int* e, int h) { return CheckLock_6B(a, g_uid, 0x31, &g_lockState, e, h); }},
};

class Memory6b : public ScriptedSerialTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(Memory6b, StatusDecidesErrorCodeAndAddress) {
    const MemoryCase& c = GetParam();
    // Status 0 turns the error code into -1, Status 0xFC takes it from the first data byte, and
    // another non-zero Status leaves it alone.
    const struct {
        std::uint8_t status;
        int result;
        int errorCode;
        bool addressWritten;
    } outcomes[] = {
        {0x00, 0x00, -1, true},
        {0xFC, 0xFC, 0xB3, c.addressOnTagError},
        {0x01, 0x01, kUnset, c.addressOnTagError},
    };
    for (const auto& o : outcomes) {
        SCOPED_TRACE(o.status);
        // Set afresh for every outcome: a write-back would otherwise put kReader into the next
        // request, and the comparison with kCaller would fail.
        unsigned char address = kCaller;
        int error_code = kUnset;
        // All outcomes get the same data, so the Status alone makes the difference: 0xB3 must come
        // out as error code under 0xFC, but not under 0x00 or 0x01. Four bytes also fill the read
        // of four that ReadData_6B asks for.
        reader.AnswerNextWrite(Response(kReader, c.cmd, o.status, {0xB3, 0x00, 0x00, 0x00}));
        EXPECT_EQ(c.call(&address, &error_code, kPort), o.result);
        EXPECT_EQ(Hex(Sent()), Hex(Request(kCaller, c.cmd, c.data)));
        EXPECT_EQ(error_code, o.errorCode);
        EXPECT_EQ(address, o.addressWritten ? kReader : kCaller);
    }
}

TEST_P(Memory6b, FailedChecksWriteNothing) {
    const MemoryCase& c = GetParam();
    unsigned char address = kCaller;
    int error_code = kUnset;
    // 0x50 is the command of none of the four cases. Its Status 0 would set the error code to -1
    // if the frame were evaluated despite the mismatch.
    reader.AnswerNextWrite(Response(kReader, 0x50, 0x00));
    EXPECT_EQ(c.call(&address, &error_code, kPort), VELMORA_ERR_CMD_MISMATCH);
    Bytes broken = Response(kReader, c.cmd, 0xFC, {0x01});
    // Index 4 is the first data byte, after Len, address, command and Status. Flipping one bit
    // makes it 0x11 while the CRC still belongs to 0x01, so only the CRC check can reject the
    // frame.
    broken[4] ^= 0x10;
    reader.AnswerNextWrite(broken);
    EXPECT_EQ(c.call(&address, &error_code, kPort), VELMORA_ERR_CRC);
    // No answer is prepared for this third write, so the call ends as a communication error.
    EXPECT_EQ(c.call(&address, &error_code, kPort), VELMORA_ERR_COMM);
    EXPECT_EQ(address, kCaller);
    EXPECT_EQ(error_code, kUnset);
}

TEST_P(Memory6b, NullPointersAreRefusedBeforeSending) {
    unsigned char address = kCaller;
    int error_code = kUnset;
    EXPECT_EQ(GetParam().call(nullptr, &error_code, kPort), VELMORA_ERR_PARAMETER);
    EXPECT_EQ(GetParam().call(&address, nullptr, kPort), VELMORA_ERR_PARAMETER);
    EXPECT_TRUE(reader.writes().empty());
}

// The suffix comes from the case name, which therefore has to be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Iso6b, Memory6b, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& param) { return param.param.name; });

TEST_F(Iso6b, InventorySingleCopiesTheRecordAsItLiesInTheBuffer) {
    unsigned char address = kCaller;
    unsigned char frame_byte = 0x99;
    // One byte more than the ten that the call copies, so that record[10] can show a write past
    // the end. A caller needs room for ten bytes although a UID has eight.
    unsigned char record[11];
    std::memset(record, 0x99, sizeof record);

    // Len 5: no data; the address is written back, the outputs are not.
    reader.AnswerNextWrite(Response(kReader, 0x50, 0xFB));
    EXPECT_EQ(InventorySingle_6B(&address, &frame_byte, record, kPort), 0xFB);
    EXPECT_EQ(Sent(), Request(kCaller, 0x50));
    EXPECT_EQ(Sent().size(), 5u);
    EXPECT_EQ(address, kReader);
    EXPECT_EQ(frame_byte, 0x99);
    EXPECT_EQ(record[0], 0x99);

    // Len 14: the frame byte and eight bytes, then the frame's two CRC bytes.
    const Bytes answer = Response(kReader, 0x50, 0x00, Join({{0x01}, kUid}));
    reader.AnswerNextWrite(answer);
    EXPECT_EQ(InventorySingle_6B(&address, &frame_byte, record, kPort), 0);
    EXPECT_EQ(frame_byte, 0x01);
    // The 15-byte answer holds the frame byte at index 4, the UID at 5 to 12 and the CRC at 13 and
    // 14. The fixed copy of ten bytes starts at index 5 and so takes the CRC along.
    EXPECT_EQ(Bytes(record, record + 10), Join({kUid, {answer[13], answer[14]}}));
    EXPECT_EQ(record[10], 0x99);

    // Any Status is handed back with the data.
    reader.AnswerNextWrite(Response(kReader, 0x50, 0x03, Bytes(11, 0x42)));
    EXPECT_EQ(InventorySingle_6B(&address, &frame_byte, record, kPort), 0x03);
    EXPECT_EQ(frame_byte, 0x42);
    // With eleven data bytes the ten copied ones are all data, and no CRC byte gets into the
    // record.
    EXPECT_EQ(Bytes(record, record + 10), Bytes(10, 0x42));
}

TEST_F(Iso6b, InventoryMultipleSendsTheGroupSelectAndCopiesTheListBlock) {
    unsigned char address = kCaller;
    unsigned char compare[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char frame_byte = 0x99;
    // The upper bytes are non-zero to prove that the whole integer is stored: writing just the low
    // byte would leave 0x12345602 instead of 2.
    unsigned int count = 0x12345678;
    unsigned char list[260];
    std::memset(list, 0x99, sizeof list);

    // Two UIDs, a non-zero Status: everything is still copied.
    const Bytes uids = Join({kUid, Bytes(8, 0x77)});
    reader.AnswerNextWrite(Response(kReader, 0x51, 0x15, Join({{0x05, 0x02}, uids})));
    EXPECT_EQ(
        InventoryMultiple_6B(&address, 0x00, 0x08, 0xFF, compare, &frame_byte, list, &count, kPort),
        0x15);
    // The three selection arguments travel in call order, followed by the eight compare bytes.
    // That makes 11 data bytes in a frame of 16, hence Len 0x0F.
    EXPECT_EQ(Sent(), Request(kCaller, 0x51, {0x00, 0x08, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Sent()[0], 0x0F);
    EXPECT_EQ(address, kReader);
    EXPECT_EQ(frame_byte, 0x05);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Bytes(list, list + 16), uids);
    EXPECT_EQ(list[16], 0x99);  // the block ends before the CRC

    // Len 6: the frame byte only, a tag count of 0 from the cleared buffer, no list.
    std::memset(list, 0x99, sizeof list);
    reader.AnswerNextWrite(Response(kReader, 0x51, 0x00, {0x06}));
    EXPECT_EQ(InventoryMultiple_6B(&address, 0, 0, 0, compare, &frame_byte, list, &count, kPort),
              0);
    EXPECT_EQ(frame_byte, 0x06);
    EXPECT_EQ(list[0], 0x99);

    // The largest list a frame carries: 248 bytes.
    const Bytes full(248, 0x3C);
    reader.AnswerNextWrite(Response(kReader, 0x51, 0x00, Join({{0x01, 31}, full})));
    EXPECT_EQ(InventoryMultiple_6B(&address, 0, 0, 0, compare, &frame_byte, list, &count, kPort),
              0);
    EXPECT_EQ(count, 31u);
    EXPECT_EQ(Bytes(list, list + 248), full);
    EXPECT_EQ(list[248], 0x99);

    // Len 5: only the address.
    frame_byte = 0x99;
    count = 7;
    // The address variable already holds kReader from the earlier answers, so this one comes from
    // 0x11 to make its write-back visible.
    reader.AnswerNextWrite(Response(0x11, 0x51, 0x01));
    EXPECT_EQ(InventoryMultiple_6B(&address, 0, 0, 0, compare, &frame_byte, list, &count, kPort),
              1);
    EXPECT_EQ(address, 0x11);
    EXPECT_EQ(frame_byte, 0x99);
    EXPECT_EQ(count, 7u);
}

TEST_F(Iso6b, ReadDataCopiesTheRequestedCountWhateverTheAnswerCarries) {
    unsigned char address = kCaller;
    int error_code = kUnset;
    unsigned char data[16];

    // Fewer bytes than asked for: the rest are the CRC bytes and zeros.
    std::memset(data, 0x99, sizeof data);
    const Bytes answer = Response(kReader, 0x52, 0x00, {0xA1, 0xA2});
    reader.AnswerNextWrite(answer);
    EXPECT_EQ(ReadData_6B(&address, g_uid, 0x00, 6, data, &error_code, kPort), 0);
    // The answer is eight bytes long, with data at 4 and 5 and the CRC at 6 and 7. A copy of six
    // from index 4 runs two bytes past the frame, where zeros lie, and data[6] keeps its fill. The
    // requested count, not the answer, sets the size the caller's buffer needs.
    EXPECT_EQ(Bytes(data, data + 7), Join({{0xA1, 0xA2, answer[6], answer[7], 0x00, 0x00, 0x99}}));

    // Len 5: the error code becomes -1, the buffer is untouched.
    std::memset(data, 0x99, sizeof data);
    error_code = kUnset;
    reader.AnswerNextWrite(Response(kReader, 0x52, 0x00));
    EXPECT_EQ(ReadData_6B(&address, g_uid, 0x00, 6, data, &error_code, kPort), 0);
    EXPECT_EQ(error_code, -1);
    EXPECT_EQ(data[0], 0x99);

    // A count of 0 needs no buffer.
    reader.AnswerNextWrite(Response(kReader, 0x52, 0x00, {0x01}));
    EXPECT_EQ(ReadData_6B(&address, g_uid, 0x00, 0, nullptr, &error_code, kPort), 0);
    EXPECT_EQ(ReadData_6B(&address, g_uid, 0x00, 1, nullptr, &error_code, kPort),
              VELMORA_ERR_PARAMETER);
    // Three reads were sent; the one with a count of 1 and no buffer was refused before writing.
    EXPECT_EQ(reader.writes().size(), 3u);
}

TEST_F(Iso6b, WriteDataLengthsAndTheLongestFrame) {
    unsigned char address = kCaller;
    int error_code = kUnset;
    unsigned char written = 0x99;
    // One byte more than the longest write allowed. Len is 13 + N, so 242 gives 255 and 243 would
    // give 256, which wraps to 0.
    unsigned char data[243];
    for (std::size_t i = 0; i < sizeof data; ++i)
        data[i] = static_cast<unsigned char>(i);

    // N = 0: Len 0x0D, 14 bytes, written length 0; the data pointer is not read.
    reader.AnswerNextWrite(Response(kReader, 0x53, 0x00));
    EXPECT_EQ(WriteData_6B(&address, g_uid, 0x05, nullptr, 0, &written, &error_code, kPort), 0);
    EXPECT_EQ(Sent(), Request(kCaller, 0x53, Join({{0x05}, kUid})));
    EXPECT_EQ(Sent().size(), 14u);
    EXPECT_EQ(written, 0);

    // N = 242: Len 0xFF.
    address = kCaller;
    reader.AnswerNextWrite(Response(kReader, 0x53, 0x00));
    EXPECT_EQ(WriteData_6B(&address, g_uid, 0x05, data, 242, &written, &error_code, kPort), 0);
    EXPECT_EQ(Sent(), Request(kCaller, 0x53, Join({{0x05}, kUid, Bytes(data, data + 242)})));
    EXPECT_EQ(Sent()[0], 0xFF);
    EXPECT_EQ(written, 242);

    // N = 243 and beyond would wrap Len: refused, nothing sent.
    for (unsigned n : {243u, 255u}) {
        EXPECT_EQ(WriteData_6B(&address, g_uid, 0x05, data, static_cast<unsigned char>(n), &written,
                               &error_code, kPort),
                  VELMORA_ERR_PARAMETER);
    }
    EXPECT_EQ(reader.writes().size(), 2u);

    // Status 0xFC: the written length stays.
    reader.AnswerNextWrite(Response(kReader, 0x53, 0xFC, {0x0F}));
    EXPECT_EQ(WriteData_6B(&address, g_uid, 0x05, data, 4, &written, &error_code, kPort), 0xFC);
    // Still the 242 of the last successful write, not the 4 asked for here.
    EXPECT_EQ(written, 242);
    EXPECT_EQ(error_code, 0x0F);
}

TEST_F(Iso6b, CheckLockReportsTheLockStateOnSuccessOnly) {
    unsigned char address = kCaller;
    int error_code = kUnset;
    unsigned char state = 0x99;
    // Both answers carry the same data byte, 0x01. Under Status 0xFC it is the error code, and
    // under Status 0 it is the lock state.
    reader.AnswerNextWrite(Response(kReader, 0x54, 0xFC, {0x01}));
    EXPECT_EQ(CheckLock_6B(&address, g_uid, 0x00, &state, &error_code, kPort), 0xFC);
    EXPECT_EQ(state, 0x99);
    reader.AnswerNextWrite(Response(kReader, 0x54, 0x00, {0x01}));
    EXPECT_EQ(CheckLock_6B(&address, g_uid, 0x00, &state, &error_code, kPort), 0);
    EXPECT_EQ(state, 0x01);
    EXPECT_EQ(CheckLock_6B(&address, g_uid, 0x00, nullptr, &error_code, kPort),
              VELMORA_ERR_PARAMETER);
}

// Each call has one null pointer among otherwise usable arguments, so the refusal can be traced to
// that pointer.
TEST_F(Iso6b, NullUidsAndOutputsAreRefusedBeforeSending) {
    unsigned char address = kCaller;
    unsigned char bytes[16] = {};
    unsigned int count = 0;
    int error_code = 0;
    EXPECT_EQ(InventorySingle_6B(&address, nullptr, bytes, kPort), VELMORA_ERR_PARAMETER);
    EXPECT_EQ(InventorySingle_6B(&address, bytes, nullptr, kPort), VELMORA_ERR_PARAMETER);
    EXPECT_EQ(InventoryMultiple_6B(&address, 0, 0, 0, nullptr, bytes, bytes, &count, kPort),
              VELMORA_ERR_PARAMETER);
    EXPECT_EQ(InventoryMultiple_6B(&address, 0, 0, 0, bytes, bytes, bytes, nullptr, kPort),
              VELMORA_ERR_PARAMETER);
    EXPECT_EQ(ReadData_6B(&address, nullptr, 0, 1, bytes, &error_code, kPort),
              VELMORA_ERR_PARAMETER);
    // A null data pointer is refused because the count is 1; with a count of 0 it is accepted.
    EXPECT_EQ(WriteData_6B(&address, g_uid, 0, nullptr, 1, bytes, &error_code, kPort),
              VELMORA_ERR_PARAMETER);
    EXPECT_EQ(WriteData_6B(&address, g_uid, 0, bytes, 1, nullptr, &error_code, kPort),
              VELMORA_ERR_PARAMETER);
    EXPECT_EQ(Lock_6B(&address, nullptr, 0, &error_code, kPort), VELMORA_ERR_PARAMETER);
    EXPECT_TRUE(reader.writes().empty());
}

}  // namespace
}  // namespace velmora::testing
