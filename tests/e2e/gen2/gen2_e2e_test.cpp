// The Gen2 commands end to end: the library over a pseudo-terminal to the simulated reader
// with its sample field of tags.
#include <velmora.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "sim/posix/pty_server.h"
#include "sim/simulated_reader.h"
#include "sim/tag_file.h"

namespace {

using velmora::sim::Gen2Tag;
using velmora::sim::ReaderState;
using velmora::sim::SimulatedReader;
using Bytes = std::vector<unsigned char>;

// The number the device is registered under. The tests pass it to the library wherever a handle is
// expected.
constexpr int kPort = 44;
// Goes both to the library's inventory and to the simulator's own Answers check, so the two sets
// of tags are built on the same antennas.
constexpr unsigned char kAllAntennas = 0xFF;
constexpr unsigned char kUser = 3;
constexpr unsigned char kTid = 2;
const unsigned char kNoPassword[4] = {0, 0, 0, 0};

// Each test gets its own reader with a freshly loaded tag field, so a killed, locked or rewritten
// tag does not carry over. Tests name a tag by its index in that field; the helpers look up its
// EPC and pass it to the library, which then talks to the simulator over the pseudo-terminal.
class Gen2EndToEnd : public ::testing::Test {
  protected:
    // The order matters: the tags are loaded before the server starts, Start supplies the device
    // path, and the path must be registered under kPort before OpenComPort can open that number.
    void SetUp() override {
        reader_ = std::make_shared<SimulatedReader>();
        reader_->WithState([](ReaderState& s) {
            ASSERT_TRUE(velmora::sim::LoadTagFile(VELMORA_SIM_TAG_FILE, s.field, nullptr));
        });
        pty_ = std::make_unique<velmora::sim::posix::PtyServer>(reader_);
        ASSERT_EQ(SetComPortDevice(kPort, pty_->Start().c_str()), 0);
        // Opens with the broadcast address and keeps the one written back, which the helpers and
        // tests use from then on.
        unsigned char address = 0xFF;
        int handle = -1;
        ASSERT_EQ(OpenComPort(kPort, &address, VELMORA_BAUD_57600, &handle), 0);
        address_ = address;
    }
    // Closes the port while its device is still registered, then drops the registration, and stops
    // the server last, so the library never holds a port whose other end has gone.
    void TearDown() override {
        CloseSpecComPort(kPort);
        SetComPortDevice(kPort, nullptr);
        pty_->Stop();
    }

    // The EPC of the sample tag at `index`.
    Bytes EpcOf(std::size_t index) {
        // Copies the bytes inside the callback, so the result stays valid after the state is
        // released. An index past the field throws from at().
        return reader_->WithState([&](ReaderState& s) {
            const auto epc = s.field.gen2.at(index).Epc();
            return Bytes(epc.begin(), epc.end());
        });
    }

    // The EPCs an inventory on every antenna reports (records: length, ID, RSSI).
    std::multiset<Bytes> Inventory(int* result = nullptr, unsigned int* tag_count = nullptr) {
        // Works on a copy of the address and on counters that start at 0, so a call that fails
        // without writing them yields an empty set. Tests that only ask whether a tag is present
        // leave out both pointers.
        unsigned char address = address_;
        unsigned char tag_data[6000];
        unsigned char frame_byte = 0;
        unsigned int length = 0;
        unsigned int count = 0;
        const int r =
            Inventory_G2(&address, 4, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, kAllAntennas, 10, 1,
                         tag_data, &frame_byte, &length, &count, kPort);
        if (result != nullptr) *result = r;
        if (tag_count != nullptr) *tag_count = count;
        return Records(tag_data, length);
    }

    static std::multiset<Bytes> Records(const unsigned char* bytes, unsigned int length) {
        std::multiset<Bytes> records;
        // A record is one length byte, that many ID bytes and one RSSI byte, hence the step of
        // length + 2: a 12-byte EPC moves on by 14. The RSSI is dropped, because the simulator's
        // list has nothing to compare it with.
        for (unsigned int at = 0; at < length; at += bytes[at] + 2u)
            records.insert(Bytes(bytes + at + 1, bytes + at + 1 + bytes[at]));
        return records;
    }

    // The expected result, worked out from the simulator's state without the library. A multiset
    // keeps two tags with equal EPCs as two entries, so a lost duplicate would show.
    std::multiset<Bytes> AnsweringTags() {
        return reader_->WithState([](ReaderState& s) {
            std::multiset<Bytes> epcs;
            for (const Gen2Tag& tag : s.field.gen2) {
                if (velmora::sim::TagField::Answers(tag, kAllAntennas)) {
                    const auto epc = tag.Epc();
                    epcs.insert(Bytes(epc.begin(), epc.end()));
                }
            }
            return epcs;
        });
    }

    // Lengths go to the library in 16-bit words: a 12-byte EPC is passed as 6, and word_count
    // words come back as twice as many bytes. word_count must not exceed 128, the size of the
    // buffer in words. After a failed call data is still filled, so check the result first.
    int Read(std::size_t tag, unsigned char bank, unsigned char word_address,
             unsigned char word_count, const unsigned char* password, Bytes* data,
             unsigned int* error_code) {
        const Bytes epc = EpcOf(tag);
        unsigned char address = address_;
        unsigned char buffer[256] = {};
        const int result = ReadData_G2(
            &address, epc.data(), static_cast<unsigned char>(epc.size() / 2), bank, word_address,
            word_count, password, 0, nullptr, 0, nullptr, buffer, error_code, kPort);
        *data = Bytes(buffer, buffer + 2 * word_count);
        return result;
    }

    // Takes the data as bytes but passes their count in words, so words needs an even length. In
    // the library call the data count comes before the EPC length.
    int Write(std::size_t tag, unsigned char bank, unsigned char word_address, const Bytes& words,
              const unsigned char* password, unsigned int* error_code) {
        const Bytes epc = EpcOf(tag);
        unsigned char address = address_;
        return WriteData_G2(&address, epc.data(), static_cast<unsigned char>(words.size() / 2),
                            static_cast<unsigned char>(epc.size() / 2), bank, word_address,
                            words.data(), password, 0, nullptr, 0, nullptr, error_code, kPort);
    }

    // Shared with the server, so a test can inspect or change the state while the server is
    // answering.
    std::shared_ptr<SimulatedReader> reader_;
    std::unique_ptr<velmora::sim::posix::PtyServer> pty_;
    unsigned char address_ = 0;
};

TEST_F(Gen2EndToEnd, InventoryFindsEverySampleTag) {
    int result = 0;
    unsigned int count = 0;
    const auto found = Inventory(&result, &count);
    // This command reports a completed inventory as 1, where most commands here return 0.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(found, AnsweringTags());
    EXPECT_EQ(count, found.size());
    // Keeps the comparison above from passing on two empty or nearly empty sets.
    EXPECT_GT(found.size(), 15u);
}

TEST_F(Gen2EndToEnd, ReadsTidAndUser) {
    unsigned int error_code = 0;
    Bytes tid;
    ASSERT_EQ(Read(0, kTid, 0, 6, kNoPassword, &tid, &error_code), 0);
    // A successful call sets the error code to all ones. It started at 0, so the library must have
    // written it.
    EXPECT_EQ(error_code, 0xFFFFFFFFu);
    EXPECT_EQ(tid, (Bytes{0xE2, 0x00, 0x34, 0x12, 0x0A, 0x5C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));

    Bytes user;
    // Eight words are the 16 characters of the text.
    ASSERT_EQ(Read(3, kUser, 0, 8, kNoPassword, &user, &error_code), 0);
    EXPECT_EQ(std::string(user.begin(), user.end()), "Hello from tag 3");
}

TEST_F(Gen2EndToEnd, WriteAndReadBackByEpcAndByMask) {
    unsigned int error_code = 0;
    const Bytes words = {0xCA, 0xFE, 0xBA, 0xBE};
    // Fills words 2 and 3, which leaves word 4 for the extended write below.
    ASSERT_EQ(Write(4, kUser, 2, words, kNoPassword, &error_code), 0);
    Bytes back;
    ASSERT_EQ(Read(4, kUser, 2, 2, kNoPassword, &back, &error_code), 0);
    EXPECT_EQ(back, words);

    // The same tag named by a mask over its whole EPC (EPC bank, from bit 0x20), with a
    // two-byte word address.
    const Bytes epc = EpcOf(4);
    // Bit 0x20 is where the EPC starts in its bank, after the 16-bit CRC and the 16-bit protocol
    // control word.
    const unsigned char mask_address[2] = {0x00, 0x20};
    const unsigned char word_address[2] = {0x00, 0x04};
    unsigned char address = address_;
    // With a null EPC and 0xFF as its length the tag is chosen by the mask alone. The mask covers
    // the whole EPC, 96 bits for 12 bytes. The count of 1 sends just the first word, CA FE.
    ASSERT_EQ(
        ExtWriteData_G2(&address, nullptr, 1, 0xFF, kUser, word_address, words.data(), kNoPassword,
                        1, mask_address, static_cast<unsigned char>(epc.size() * 8), epc.data(),
                        &error_code, kPort),
        0);
    unsigned char buffer[4] = {};
    ASSERT_EQ(ExtReadData_G2(&address, nullptr, 0xFF, kUser, word_address, 1, kNoPassword, 1,
                             mask_address, static_cast<unsigned char>(epc.size() * 8), epc.data(),
                             buffer, &error_code, kPort),
              0);
    // One word was read, so only the first two bytes count.
    EXPECT_EQ(Bytes(buffer, buffer + 2), Bytes(words.begin(), words.begin() + 2));
}

TEST_F(Gen2EndToEnd, WrongPasswordIsRefusedWithTheTagsErrorCode) {
    // Sample tag 1 has the access password 11 11 00 01.
    const unsigned char wrong[4] = {0x12, 0x34, 0x56, 0x78};
    const unsigned char right[4] = {0x11, 0x11, 0x00, 0x01};
    unsigned int error_code = 0;
    // 0xFC says that the tag itself reported an error, and error_code then holds the tag's code.
    EXPECT_EQ(Write(1, kUser, 0, {0x01, 0x02}, wrong, &error_code), 0xFC);
    EXPECT_EQ(error_code, 0x02u);
    EXPECT_EQ(Write(1, kUser, 0, {0x01, 0x02}, right, &error_code), 0);
    EXPECT_EQ(error_code, 0xFFFFFFFFu);
    // The password bank itself, written with the right password.
    EXPECT_EQ(Write(1, 0, 2, {0x11, 0x11, 0x00, 0x01}, right, &error_code), 0);
}

TEST_F(Gen2EndToEnd, KillRemovesTheTag) {
    // Sample tag 2 has the kill password DE AD 00 02.
    const Bytes epc = EpcOf(2);
    // Differs from the right password in the last byte only.
    const unsigned char wrong[4] = {0xDE, 0xAD, 0x00, 0x03};
    const unsigned char right[4] = {0xDE, 0xAD, 0x00, 0x02};
    unsigned char address = address_;
    unsigned int error_code = 0;
    EXPECT_EQ(
        KillTag_G2(&address, epc.data(), 6, wrong, 0, nullptr, 0, nullptr, &error_code, kPort),
        0xFC);
    EXPECT_EQ(error_code, 0x02u);
    // Shows the tag still answering after the failed attempt, so its absence below is the work of
    // the second call.
    EXPECT_EQ(Inventory().count(epc), 1u);
    EXPECT_EQ(
        KillTag_G2(&address, epc.data(), 6, right, 0, nullptr, 0, nullptr, &error_code, kPort), 0);
    EXPECT_EQ(Inventory().count(epc), 0u);
}

TEST_F(Gen2EndToEnd, LockedUserBankNeedsThePassword) {
    const Bytes epc = EpcOf(1);
    const unsigned char right[4] = {0x11, 0x11, 0x00, 0x01};
    unsigned char address = address_;
    unsigned int error_code = 0;
    ASSERT_EQ(Lock_G2(&address, epc.data(), 6, 4 /* User */, 2 /* locked */, right, 0, nullptr, 0,
                      nullptr, &error_code, kPort),
              0);
    // Code 0x04 here stands for locked memory, unlike the 0x02 for a wrong password above. The
    // same write with the password then succeeds, so the lock asks for the password and does not
    // close the bank.
    EXPECT_EQ(Write(1, kUser, 0, {0x01, 0x02}, kNoPassword, &error_code), 0xFC);
    EXPECT_EQ(error_code, 0x04u);
    EXPECT_EQ(Write(1, kUser, 0, {0x01, 0x02}, right, &error_code), 0);
    // Block lock: User words 0-3 permanently locked.
    EXPECT_EQ(BlockLock_G2(&address, epc.data(), 6, right, 0x01, 0, nullptr, 0, nullptr,
                           &error_code, kPort),
              0);
    // Now even the right password does not help. This step has to come last, as the block lock
    // cannot be undone.
    EXPECT_EQ(Write(1, kUser, 0, {0x01, 0x02}, right, &error_code), 0xFC);
    EXPECT_EQ(error_code, 0x04u);
}

TEST_F(Gen2EndToEnd, PrivacyHidesTheTagUntilReset) {
    // Looked up while the tag is still visible, for the inventories before and after the reset.
    const Bytes epc = EpcOf(0);
    unsigned char address = address_;
    unsigned int error_code = 0;
    unsigned char state = 0xAA;
    ASSERT_EQ(SetPrivacyByEPC_G2(&address, epc.data(), 6, kNoPassword, 0, nullptr, 0, nullptr,
                                 &error_code, kPort),
              0);
    // The tag no longer shows its EPC to an inventory, which is why the check and the reset below
    // take none.
    EXPECT_EQ(Inventory().count(epc), 0u);
    EXPECT_EQ(CheckPrivacy_G2(&address, &state, &error_code, kPort), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(ResetPrivacy_G2(&address, kNoPassword, &error_code, kPort), 0);
    // The tag is back under the same EPC, so hiding it did not change its memory.
    EXPECT_EQ(Inventory().count(epc), 1u);
}

TEST_F(Gen2EndToEnd, EasAlarmFollowsTheConfiguration) {
    // Sample tag 7 has EAS on.
    unsigned char address = address_;
    unsigned int error_code = 0;
    // The alarm command names no tag: 0 means that some tag in the field raised it.
    EXPECT_EQ(EASAlarm_G2(&address, &error_code, kPort), 0);
    const Bytes epc = EpcOf(7);
    ASSERT_EQ(EASConfigure_G2(&address, epc.data(), 6, kNoPassword, 0x00, 0, nullptr, 0, nullptr,
                              &error_code, kPort),
              0);
    // With tag 7 switched off no other sample tag raises the alarm, and the answer is the Status
    // for no tag.
    EXPECT_EQ(EASAlarm_G2(&address, &error_code, kPort), 0xFB);
}

TEST_F(Gen2EndToEnd, MonzaWorkParameter) {
    // Sample tag 6 is a Monza 4QT.
    const Bytes epc = EpcOf(6);
    unsigned char address = address_;
    unsigned int error_code = 0;
    // A start value that differs from the 0x40 expected back.
    unsigned char work = 0xAA;
    ASSERT_EQ(SetMonza4QTWorkParamter_G2(&address, epc.data(), 6, 0x40, kNoPassword, 0, nullptr, 0,
                                         nullptr, &error_code, kPort),
              0);
    ASSERT_EQ(GetMonza4QTWorkParamter_G2(&address, epc.data(), 6, kNoPassword, 0, nullptr, 0,
                                         nullptr, &work, &error_code, kPort),
              0);
    EXPECT_EQ(work, 0x40);
    const Bytes other = EpcOf(0);
    // Tag 0 is of another type, so it answers with an error of its own, code 0x01, and the call
    // returns 0xFC.
    EXPECT_EQ(GetMonza4QTWorkParamter_G2(&address, other.data(), 6, kNoPassword, 0, nullptr, 0,
                                         nullptr, &work, &error_code, kPort),
              0xFC);
    EXPECT_EQ(error_code, 0x01u);
}

TEST_F(Gen2EndToEnd, BufferFilledCountedReadAndCleared) {
    unsigned char address = address_;
    // Empties the buffer first, as the counts below are compared with a single inventory.
    ASSERT_EQ(ClearBuffer_G2(&address, kPort), 0);
    unsigned int in_buffer = 0;
    unsigned int seen = 0;
    // The records stay in the reader and only the two counts come back. Unlike Inventory_G2, this
    // call reports success as 0.
    ASSERT_EQ(InventoryBuffer_G2(&address, 4, 0, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0,
                                 kAllAntennas, 10, 1, &in_buffer, &seen, kPort),
              0);
    const auto expected = AnsweringTags();
    // The buffer was empty and each tag is counted once, so both counts equal the number of
    // answering tags.
    EXPECT_EQ(in_buffer, expected.size());
    EXPECT_EQ(seen, expected.size());

    unsigned int count = 0;
    ASSERT_EQ(GetBufferCnt_G2(&address, &count, kPort), 0);
    EXPECT_EQ(count, expected.size());

    unsigned char tag_data[6000];
    unsigned int length = 0;
    unsigned int tags = 0;
    // Success is 1 here as well, and the records have the same layout as those of Inventory_G2, so
    // Records can split them.
    EXPECT_EQ(ReadBuffer_G2(&address, &length, &tags, tag_data, kPort), 1);
    EXPECT_EQ(tags, expected.size());
    EXPECT_EQ(Records(tag_data, length), expected);

    ASSERT_EQ(ClearBuffer_G2(&address, kPort), 0);
    ASSERT_EQ(GetBufferCnt_G2(&address, &count, kPort), 0);
    // The count drops from the full list to 0, so the second clear took effect.
    EXPECT_EQ(count, 0u);
}

}  // namespace
