// Every Gen2 command once, in one sequence on one link, over each transport: a table of the
// calls with their expected result and what they leave in the reader, so that a disagreement
// between the library and the reader anywhere shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/e2e/transports/e2e_net.h"

namespace velmora::testing::e2e {
namespace {

// Drives a simulated reader through an ordered table of library calls and compares each return
// value with the row's. Each row's lambda makes its call through a Step, and most then check the
// outputs or look into the simulator's state to see what the call really did. The rows share one
// tag field and one reader, so later rows build on what earlier ones wrote, locked, killed or made
// private. Their order is therefore part of the test: moving or removing a row can change what the
// rows after it must expect.
constexpr unsigned char kTidBank = 2;
// Needed wherever tag 1 is changed: by the two lock rows and by WriteEPC_G2 at the end.
const unsigned char kTag1Password[4] = {0x11, 0x11, 0x00, 0x01};
const unsigned char kTag2Kill[4] = {0xDE, 0xAD, 0x00, 0x02};
// Twelve bytes, which WriteEPC_G2 is told as 6 words; the two must change together.
const Bytes kNewEpc = {0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBE, 0xEF};

// What one step sees: the link, the reader, and the tags by index.
struct Step {
    // Held by reference, so the SimLink must outlive the Step.
    SimLink& link;
    unsigned char address;
    int handle() const { return link.handle(); }
    // Returns a copy of the whole state taken inside WithState. It does not follow later commands,
    // and changing it does not reach the reader, so call it again after each command whose effect
    // is to be checked.
    sim::ReaderState State() {
        return link.reader().WithState([](sim::ReaderState& s) { return s; });
    }
    Bytes Epc(std::size_t tag) { return EpcOf(link.reader(), tag); }
    // Offsets and sizes here are bytes, while the commands address 16-bit words: word 4 of the
    // bank is byte 8. The range must lie inside the User bank, since only the tag index is
    // checked, by at().
    Bytes User(std::size_t tag, std::size_t from, std::size_t bytes) {
        const Bytes user = State().field.gen2.at(tag).banks[sim::bank::kUser];
        return Bytes(user.begin() + static_cast<long>(from),
                     user.begin() + static_cast<long>(from + bytes));
    }
    // Asks the simulator's own rule on all antennas, so that a tag's antenna does not decide the
    // outcome; what remains is whether it is, for example, killed or private.
    bool Answers(std::size_t tag) {
        return sim::TagField::Answers(State().field.gen2.at(tag), kAllAntennas);
    }
};

// The expected value is the command's own result code and not always 0: the direct inventories and
// ReadBuffer_G2 end with 1, and the refused kill with 0xFC.
struct Row {
    const char* name;
    int expected;
    std::function<int(Step&)> call;  // runs the command, checks its outputs and effects
};

// The tag by EPC, with the no-password default; `epc` must outlive the call.
#define BY_EPC(epc) (epc).data(), static_cast<unsigned char>((epc).size() / 2)
// Stands for four arguments: mask bank, mask address, mask length in bits and mask data. The
// ExtWriteData_G2 row fills in the same four to select its tag by mask.
#define NO_MASK 0, nullptr, 0, nullptr

// Built on the first call and shared by the runs over all transports, so the lambdas capture
// nothing and work only on the Step they are given. The rows expect a field as it was at the
// start: a second pass over the same link would find tag 2 killed already.
const std::vector<Row>& Sweep() {
    static const std::vector<Row> rows = {
        {"Inventory_G2", 1,
         [](Step& s) {
             const InventoryResult r = Inventory(s.address, s.handle());
             // The expected IDs come from the simulator's present state rather than a fixed list,
             // so the check follows whichever tags answer now.
             EXPECT_EQ(r.ids, AnsweringEpcs(s.link.reader(), kAllAntennas));
             return r.result;
         }},
        {"Fast_EPC_Inventory_G2", 1,
         [](Step& s) {
             static unsigned char tag_data[6000];
             unsigned char antennas = kAllAntennas;
             unsigned int length = 0;
             unsigned int count = 0;
             const int r = Fast_EPC_Inventory_G2(&s.address, 4, 0, 0, 10, &antennas, tag_data,
                                                 &length, &count, s.handle());
             EXPECT_EQ(count, AnsweringEpcs(s.link.reader(), kAllAntennas).size());
             return r;
         }},
        {"SingleTagInventory_G2", 1,
         [](Step& s) {
             unsigned char tag_data[64] = {};
             unsigned int count = 0;
             const int r = SingleTagInventory_G2(&s.address, tag_data, nullptr, &count, s.handle());
             EXPECT_EQ(count, 1u);
             // The record starts with its ID length, followed by the ID. Tag 0 is the one
             // expected, which also fixes the tag that the commands without an EPC reach first
             // while it answers.
             EXPECT_EQ(Bytes(tag_data + 1, tag_data + 1 + tag_data[0]), s.Epc(0));
             return r;
         }},
        {"ReadData_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(0);
             unsigned char words[12] = {};
             unsigned int error = 0;
             const int r = ReadData_G2(&s.address, BY_EPC(epc), kTidBank, 0, 6, kNoPassword,
                                       NO_MASK, words, &error, s.handle());
             EXPECT_EQ(Bytes(words, words + 12), (Bytes{0xE2, 0x00, 0x34, 0x12, 0x0A, 0x5C, 0x00,
                                                        0x00, 0x00, 0x00, 0x00, 0x00}));
             return r;
         }},
        {"WriteData_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(4);
             const unsigned char words[4] = {0x01, 0x02, 0x03, 0x04};
             unsigned int error = 0;
             // Writes 2 words at word 0, which are bytes 0 to 3 of the User bank; the 6 is the EPC
             // length in words. This starts the pattern on tag 4 that the next rows extend.
             const int r = WriteData_G2(&s.address, epc.data(), 2, 6, kUserBank, 0, words,
                                        kNoPassword, NO_MASK, &error, s.handle());
             EXPECT_EQ(s.User(4, 0, 4), Bytes(words, words + 4));
             return r;
         }},
        {"BlockWrite_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(4);
             const unsigned char words[4] = {0x05, 0x06, 0x07, 0x08};
             unsigned int error = 0;
             // Word address 2 is byte 4, so these bytes land directly behind those of
             // WriteData_G2.
             const int r = BlockWrite_G2(&s.address, epc.data(), 2, 6, kUserBank, 2, words,
                                         kNoPassword, NO_MASK, &error, s.handle());
             EXPECT_EQ(s.User(4, 4, 4), Bytes(words, words + 4));
             return r;
         }},
        {"ExtWriteData_G2 (by mask)", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(4);
             // Bit 0x20 = 32 of the EPC bank is where the EPC itself begins, after the 16-bit CRC
             // and the 16-bit PC word. The mask of 96 bits then covers all 12 bytes of it.
             const unsigned char mask_address[2] = {0x00, 0x20};
             const unsigned char word_address[2] = {0x00, 0x04};
             const unsigned char words[2] = {0x09, 0x0A};
             unsigned int error = 0;
             // The EPC pointer is null and its length 0xFF, so the mask alone picks the tag. One
             // word goes to word 4, bytes 8 and 9.
             const int r =
                 ExtWriteData_G2(&s.address, nullptr, 1, 0xFF, kUserBank, word_address, words,
                                 kNoPassword, 1, mask_address, 96, epc.data(), &error, s.handle());
             EXPECT_EQ(s.User(4, 8, 2), Bytes(words, words + 2));
             return r;
         }},
        {"ExtReadData_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(4);
             const unsigned char word_address[2] = {0x00, 0x00};
             unsigned char words[10] = {};
             unsigned int error = 0;
             const int r = ExtReadData_G2(&s.address, BY_EPC(epc), kUserBank, word_address, 5,
                                          kNoPassword, NO_MASK, words, &error, s.handle());
             // Five words read back in one go what the three writes before left: 1 to 4, 5 to 8,
             // then 9 and 10. It has to run before the erase.
             EXPECT_EQ(Bytes(words, words + 10), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
             return r;
         }},
        {"BlockErase_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(4);
             unsigned int error = 0;
             const int r = BlockErase_G2(&s.address, BY_EPC(epc), kUserBank, 0, 2, kNoPassword,
                                         NO_MASK, &error, s.handle());
             // Two words from word 0 are erased, so bytes 0 to 3 become 0. Reading two bytes
             // further shows that the erase stopped there: 5 and 6 from BlockWrite_G2 remain.
             EXPECT_EQ(s.User(4, 0, 6), (Bytes{0, 0, 0, 0, 5, 6}));
             return r;
         }},
        {"Lock_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(1);
             unsigned int error = 0;
             const int r = Lock_G2(&s.address, BY_EPC(epc), 4 /* User */, 2 /* locked */,
                                   kTag1Password, NO_MASK, &error, s.handle());
             // The simulator's lock array uses the same index as the command's selector, 4 for
             // User.
             EXPECT_EQ(s.State().field.gen2.at(1).locks[4], sim::LockState::kLocked);
             return r;
         }},
        {"BlockLock_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(1);
             unsigned int error = 0;
             const int r = BlockLock_G2(&s.address, BY_EPC(epc), kTag1Password, 0x02, NO_MASK,
                                        &error, s.handle());
             EXPECT_EQ(s.State().field.gen2.at(1).user_block_locks, 0x02);
             return r;
         }},
        {"KillTag_G2 (wrong password: the tag's error code)", 0xFC,
         [](Step& s) {
             const Bytes epc = s.Epc(2);
             // Differs from the real kill password only in its last byte. This attempt must come
             // before the successful kill, while tag 2 can still reply with an error code.
             const unsigned char wrong[4] = {0xDE, 0xAD, 0x00, 0x03};
             unsigned int error = 0;
             const int r = KillTag_G2(&s.address, BY_EPC(epc), wrong, NO_MASK, &error, s.handle());
             EXPECT_EQ(error, 0x02u);
             return r;
         }},
        {"KillTag_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(2);
             unsigned int error = 0;
             const int r =
                 KillTag_G2(&s.address, BY_EPC(epc), kTag2Kill, NO_MASK, &error, s.handle());
             // The variable starts at 0, so this value shows that the call itself sets it when
             // there is no tag error.
             EXPECT_EQ(error, 0xFFFFFFFFu);
             EXPECT_FALSE(s.Answers(2));
             return r;
         }},
        {"SetPrivacyByEPC_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(0);
             unsigned int error = 0;
             const int r = SetPrivacyByEPC_G2(&s.address, BY_EPC(epc), kNoPassword, NO_MASK, &error,
                                              s.handle());
             // A private tag no longer answers; the next two rows need tag 0 in this state.
             EXPECT_FALSE(s.Answers(0));
             return r;
         }},
        {"CheckPrivacy_G2", 0,
         [](Step& s) {
             // Starts at a value that is neither 0 nor 1, so a call that leaves it untouched fails
             // the check.
             unsigned char state = 0xAA;
             unsigned int error = 0;
             const int r = CheckPrivacy_G2(&s.address, &state, &error, s.handle());
             EXPECT_EQ(state, 1);
             return r;
         }},
        {"ResetPrivacy_G2", 0,
         [](Step& s) {
             unsigned int error = 0;
             const int r = ResetPrivacy_G2(&s.address, kNoPassword, &error, s.handle());
             // Tag 0 has to answer again here, or the next row would make a different tag private.
             EXPECT_TRUE(s.Answers(0));
             return r;
         }},
        {"SetPrivacyWithoutEPC_G2", 0,
         [](Step& s) {
             unsigned int error = 0;
             const int r = SetPrivacyWithoutEPC_G2(&s.address, kNoPassword, &error, s.handle());
             // Nothing resets this one: tag 0 stays private to the end, which is why the buffer
             // rows expect fewer tags and WriteEPC_G2 reaches tag 1.
             EXPECT_FALSE(s.Answers(0));  // the first tag that answers
             return r;
         }},
        {"EASAlarm_G2", 0,
         [](Step& s) {
             unsigned int error = 0;
             // Runs before EASConfigure_G2, which turns off the EAS flag of tag 7.
             return EASAlarm_G2(&s.address, &error, s.handle());
         }},
        {"EASConfigure_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(7);
             unsigned int error = 0;
             const int r = EASConfigure_G2(&s.address, BY_EPC(epc), kNoPassword, 0x00, NO_MASK,
                                           &error, s.handle());
             EXPECT_FALSE(s.State().field.gen2.at(7).eas);
             return r;
         }},
        {"SetMonza4QTWorkParamter_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(6);
             unsigned int error = 0;
             const int r = SetMonza4QTWorkParamter_G2(&s.address, BY_EPC(epc), 0x40, kNoPassword,
                                                      NO_MASK, &error, s.handle());
             EXPECT_EQ(s.State().field.gen2.at(6).qt_parameter, 0x40);
             return r;
         }},
        {"GetMonza4QTWorkParamter_G2", 0,
         [](Step& s) {
             const Bytes epc = s.Epc(6);
             unsigned char work = 0;
             unsigned int error = 0;
             const int r = GetMonza4QTWorkParamter_G2(&s.address, BY_EPC(epc), kNoPassword, NO_MASK,
                                                      &work, &error, s.handle());
             // Reads back the 0x40 stored by the row before; starting from 0 makes a missing
             // answer visible.
             EXPECT_EQ(work, 0x40);
             return r;
         }},
        {"SetTagCustomFunction", 0,
         [](Step& s) {
             unsigned char custom = 0x5A;
             const int r = SetTagCustomFunction(&s.address, &custom, s.handle());
             // The value is passed by pointer and may be overwritten with the reader's reply, so
             // both the returned byte and the stored setting are compared.
             EXPECT_EQ(custom, 0x5A);
             EXPECT_EQ(s.State().settings.tag_custom_function, 0x5A);
             return r;
         }},
        {"ClearBuffer_G2", 0, [](Step& s) { return ClearBuffer_G2(&s.address, s.handle()); }},
        {"SetSaveLen", 0, [](Step& s) { return SetSaveLen(&s.address, 4, s.handle()); }},
        {"GetSaveLen", 0,
         [](Step& s) {
             unsigned char save_length = 0;
             const int r = GetSaveLen(&s.address, &save_length, s.handle());
             EXPECT_EQ(save_length, 4);
             return r;
         }},
        {"InventoryBuffer_G2", 0,
         [](Step& s) {
             unsigned int in_buffer = 0;
             unsigned int seen = 0;
             const int r =
                 InventoryBuffer_G2(&s.address, 4, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0,
                                    kAllAntennas, 10, 1, &in_buffer, &seen, s.handle());
             const auto expected = AnsweringEpcs(s.link.reader(), kAllAntennas).size();
             // The total in the buffer equals the tags seen in this round only because
             // ClearBuffer_G2 emptied it a few rows earlier.
             EXPECT_EQ(in_buffer, expected);
             EXPECT_EQ(seen, expected);
             return r;
         }},
        {"GetBufferCnt_G2", 0,
         [](Step& s) {
             unsigned int count = 0;
             const int r = GetBufferCnt_G2(&s.address, &count, s.handle());
             // Compares the buffer with the tags answering now, which works as long as no row
             // between the buffered inventory and ReadBuffer_G2 changes who answers.
             EXPECT_EQ(count, AnsweringEpcs(s.link.reader(), kAllAntennas).size());
             return r;
         }},
        {"ReadBuffer_G2", 1,
         [](Step& s) {
             static unsigned char tag_data[6000];
             unsigned int length = 0;
             unsigned int tags = 0;
             const int r = ReadBuffer_G2(&s.address, &length, &tags, tag_data, s.handle());
             EXPECT_EQ(tags, AnsweringEpcs(s.link.reader(), kAllAntennas).size());
             EXPECT_EQ(length, tags * 6);  // the save length keeps 4 ID bytes: L, 4, RSSI
             for (unsigned int at = 0; at < length; at += 6)
                 EXPECT_EQ(tag_data[at], 4);
             return r;
         }},
        {"WriteEPC_G2", 0,
         [](Step& s) {
             unsigned int error = 0;
             const int r =
                 WriteEPC_G2(&s.address, kTag1Password, kNewEpc.data(), 6, &error, s.handle());
             EXPECT_EQ(s.Epc(1), kNewEpc);  // the first tag that answers (tag 0 is private)
             return r;
         }},
    };
    return rows;
}

#undef BY_EPC
#undef NO_MASK

class Gen2Sweep : public ::testing::TestWithParam<SimLinkTransport> {};

// A wrong result does not stop the loop, so one run shows all disagreements, each with its row
// name from the trace. Read the first failure first: the later ones may only follow from it.
TEST_P(Gen2Sweep, EveryCommandOnceWithItsExpectedResult) {
    SimLink link(GetParam());
    ASSERT_EQ(link.Open(), 0);
    Step step{link, link.address()};
    for (const Row& row : Sweep()) {
        SCOPED_TRACE(row.name);
        // The calls get a pointer to this field, so each row starts from the link's address
        // whatever the row before left in it.
        step.address = link.address();
        EXPECT_EQ(row.call(step), row.expected);
    }
}

// Each transport runs the full table as its own test with its own SimLink.
INSTANTIATE_TEST_SUITE_P(Links, Gen2Sweep,
                         ::testing::Values(SimLinkTransport::kPty, SimLinkTransport::kTcp,
                                           SimLinkTransport::kUsb),
                         [](const auto& param) { return NameOf(param.param); });

}  // namespace
}  // namespace velmora::testing::e2e
