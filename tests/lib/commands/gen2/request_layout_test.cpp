// Every Gen2 request byte for byte: the EPC form, the mask form, Len, and the requests
// refused before anything is sent.
#include <velmora.h>

#include <gtest/gtest.h>

#include <functional>

#include "tests/lib/commands/gen2/samples.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing::gen2 {
namespace {

// Checks the exact bytes that the Gen2 calls put on the wire. A table row pairs a lambda making
// one call with the command, data and Len byte expected from it, and one parameterised test runs
// each row against the scripted reader. It compares what was written with a frame rebuilt from the
// row, or, for a refused row, expects 0xFF and no write. The rows share one global output block,
// so a row that sends a byte from it sets that byte first.
constexpr int kPort = 3;  // the port ScriptedSerialTest opens
// Negative, so it cannot be mistaken for a Len byte, which lies in 0 to 255.
constexpr int kRefused = -1;

// Outputs the calls write to; their values are not looked at here.
struct Outputs {
    // Large enough for the longest answer train the library gathers, although no answer is queued
    // in these tests.
    unsigned char tagData[6000];
    unsigned char frameByte = 0x5A;
    unsigned char byte = 0x33;
    unsigned int length = 0;
    unsigned int count = 0;
    unsigned int second = 0;
    unsigned int errorCode = 0;
};
// Has static storage, so the captureless lambdas in the table can use it and the pointers they
// pass stay valid for the whole run.
Outputs out;

struct LayoutCase {
    const char* name;
    std::uint8_t cmd;
    // What stands between the command byte and the CRC; the address and the CRC are added when the
    // expected frame is built.
    Bytes data;
    // For a request that is sent this equals data.size() + 4: the address, the command and two CRC
    // bytes count, the Len byte itself does not.
    int len;  // the Len byte; kRefused: nothing may be sent and the result is 0xFF
    std::function<int(unsigned char* address)> call;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing row would be printed
// as a raw byte dump.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// Passes fixed, distinct values for the optional blocks, so a block that is missing or out of
// place shows in the hex. The mask pointer is a parameter so that rows can pass null: that is
// refused only when the mask is switched on and has bits to read.
int Inventory(unsigned char* a, std::uint8_t mask_bits, std::uint8_t mask_flag,
              std::uint8_t pair_flag, std::uint8_t triple_flag,
              const unsigned char* mask_bytes = Mask()) {
    // The literals must agree with kInventoryLead, kPair and kTriple, from which the rows build
    // the expected data.
    return Inventory_G2(a, 0x04, 0x05, 0x01, MaskAdr(), mask_bits, mask_bytes, mask_flag, 0x61,
                        0x62, pair_flag, 0x71, 0x72, 0x73, triple_flag, out.tagData, &out.frameByte,
                        &out.length, &out.count, kPort);
}

// Takes the same block flags as Inventory, but the library call has two counters for outputs and
// no tag data buffer.
int InventoryBuffer(unsigned char* a, std::uint8_t mask_bits, std::uint8_t mask_flag,
                    std::uint8_t pair_flag, std::uint8_t triple_flag) {
    return InventoryBuffer_G2(a, 0x04, 0x05, 0x01, MaskAdr(), mask_bits, Mask(), mask_flag, 0x61,
                              0x62, pair_flag, 0x71, 0x72, 0x73, triple_flag, &out.count,
                              &out.second, kPort);
}

// epc_words chooses the form. 0 to 31 sends that many EPC words, 255 sends 0xFF and appends a mask
// block, and the values tried in between, 32 and 254, are refused. The rows pass null for the
// pointer their form does not need: the EPC at 0 or 255 words, the mask address in the EPC form.
int Read(unsigned char* a, std::uint8_t epc_words, std::uint8_t mask_bits = 0,
         const unsigned char* epc = Epc(), const unsigned char* mask_adr = MaskAdr()) {
    return ReadData_G2(a, epc, epc_words, 0x03, 0x02, 0x04, Pwd(), 0x01, mask_adr, mask_bits,
                       Mask(), out.tagData, &out.errorCode, kPort);
}

// Mind the order: data words come before EPC words. Each word adds 2 to Len, so 121 words without
// an EPC give 4 + 242 + 4 data bytes and Len 254, while 122 would need 256 and is refused. 91
// words with a 31-word EPC also come to 256. With 0 words the data pointer may be null.
int Write(unsigned char* a, std::uint8_t words, std::uint8_t epc_words, std::uint8_t mask_bits = 0,
          const unsigned char* data = Words()) {
    return WriteData_G2(a, Epc(), words, epc_words, 0x03, 0x02, data, Pwd(), 0x01, MaskAdr(),
                        mask_bits, Mask(), &out.errorCode, kPort);
}

// These constants have to stay above kCases, whose initialiser copies them; objects in one source
// file are initialised in the order they are defined.
const Bytes kInventoryLead = {0x04, 0x05};
const Bytes kPair = {0x61, 0x62};
const Bytes kTriple = {0x71, 0x72, 0x73};
const Bytes kReadFields = {0x03, 0x02, 0x04};  // bank, word address, word count

// A mask block takes 4 bytes plus the mask bits rounded up to whole bytes. 9 bits need 2 bytes, so
// the block is 6 and Len is 4 + 2 + 6 = 12; 255 bits need 32, and with both optional blocks Len is
// 4 + 2 + 36 + 5 = 47. Sums such as 32 + 15 keep the mask bytes visible. WriteEPC_G2 has no
// 31-word limit: 40 words go out with Len 89, and 124 are refused because Len would be 257.
const LayoutCase kCases[] = {
    // Inventory: blocks only when their flag is exactly 1.
    {"InventoryNoBlocks", 0x01, kInventoryLead, 6, [](auto a) { return Inventory(a, 8, 0, 0, 0); }},
    {"InventoryFlagTwoIsAbsent", 0x01, kInventoryLead, 6,
     [](auto a) { return Inventory(a, 8, 2, 2, 2); }},
    {"InventoryPairOnly", 0x01, Join({kInventoryLead, kPair}), 8,
     [](auto a) { return Inventory(a, 8, 0, 1, 0); }},
    {"InventoryTripleOnly", 0x01, Join({kInventoryLead, kTriple}), 9,
     [](auto a) { return Inventory(a, 8, 0, 0, 1); }},
    {"InventoryBothBlocks", 0x01, Join({kInventoryLead, kPair, kTriple}), 11,
     [](auto a) { return Inventory(a, 8, 0, 1, 1); }},
    {"InventoryMaskOfNoBits", 0x01, Join({kInventoryLead, MaskBlock(0x01, 0)}), 10,
     [](auto a) { return Inventory(a, 0, 1, 0, 0, nullptr); }},
    {"InventoryMaskOneBit", 0x01, Join({kInventoryLead, MaskBlock(0x01, 1)}), 11,
     [](auto a) { return Inventory(a, 1, 1, 0, 0); }},
    {"InventoryMaskEightBits", 0x01, Join({kInventoryLead, MaskBlock(0x01, 8)}), 11,
     [](auto a) { return Inventory(a, 8, 1, 0, 0); }},
    {"InventoryMaskNineBits", 0x01, Join({kInventoryLead, MaskBlock(0x01, 9)}), 12,
     [](auto a) { return Inventory(a, 9, 1, 0, 0); }},
    {"InventoryMask255BitsAndBlocks", 0x01,
     Join({kInventoryLead, MaskBlock(0x01, 255), kPair, kTriple}), 32 + 15,
     [](auto a) { return Inventory(a, 255, 1, 1, 1); }},
    {"InventoryMaskBytesNull", 0x01, {}, kRefused,
     [](auto a) { return Inventory(a, 8, 1, 0, 0, nullptr); }},
    {"InventoryMaskBytesNullUnread", 0x01, kInventoryLead, 6,
     [](auto a) { return Inventory(a, 8, 0, 0, 0, nullptr); }},
    {"InventoryTagCountNull", 0x01, {}, kRefused,
     [](auto a) {
         // All flags are 0, so the null tag count is the only ground for refusal.
         return Inventory_G2(a, 0, 0, 0, MaskAdr(), 0, Mask(), 0, 0, 0, 0, 0, 0, 0, 0, out.tagData,
                             &out.frameByte, &out.length, nullptr, kPort);
     }},
    {"FastInventory", 0x00, {0x01, 0x02, 0x03, 0x5A, 0x04}, 9,
     [](auto a) {
         // This byte is both input and output. It is set here so that the row does not depend on
         // earlier ones, and it goes out between the third and fourth parameters.
         out.frameByte = 0x5A;
         return Fast_EPC_Inventory_G2(a, 0x01, 0x02, 0x03, 0x04, &out.frameByte, out.tagData,
                                      &out.length, &out.count, kPort);
     }},
    {"SingleTagInventory", 0x0F, {}, 4,
     [](auto a) { return SingleTagInventory_G2(a, out.tagData, nullptr, &out.count, kPort); }},
    {"InventoryBufferNoBlocks", 0x18, kInventoryLead, 6,
     [](auto a) { return InventoryBuffer(a, 8, 0, 0, 0); }},
    {"InventoryBufferMaskAndBlocks", 0x18,
     Join({kInventoryLead, MaskBlock(0x01, 12), kPair, kTriple}), 2 + 15,
     [](auto a) { return InventoryBuffer(a, 12, 1, 1, 1); }},

    // Reads: EPC form, mask form, the EPC length range.
    {"ReadNoEpc", 0x02, Join({{0}, kReadFields, kPassword}), 12,
     [](auto a) { return Read(a, 0, 0, nullptr); }},
    {"ReadEpc6", 0x02, Join({{6}, First(kEpc, 12), kReadFields, kPassword}), 24,
     [](auto a) { return Read(a, 6, 0, Epc(), nullptr); }},
    {"ReadEpc31", 0x02, Join({{31}, kEpc, kReadFields, kPassword}), 74,
     [](auto a) { return Read(a, 31); }},
    {"ReadEpc32", 0x02, {}, kRefused, [](auto a) { return Read(a, 32); }},
    {"ReadEpc254", 0x02, {}, kRefused, [](auto a) { return Read(a, 254); }},
    {"ReadMaskOfNoBits", 0x02, Join({{0xFF}, kReadFields, kPassword, MaskBlock(0x01, 0)}), 16,
     [](auto a) { return Read(a, 255, 0, nullptr); }},
    {"ReadMask12Bits", 0x02, Join({{0xFF}, kReadFields, kPassword, MaskBlock(0x01, 12)}), 18,
     [](auto a) { return Read(a, 255, 12, nullptr); }},
    {"ReadMaskAddressNull", 0x02, {}, kRefused,
     [](auto a) { return Read(a, 255, 0, Epc(), nullptr); }},
    {"ReadEpcNull", 0x02, {}, kRefused, [](auto a) { return Read(a, 2, 0, nullptr); }},
    {"ReadPasswordNull", 0x02, {}, kRefused,
     [](auto a) {
         // With 0 EPC words the EPC cannot be the cause, which leaves the null password as the
         // ground for refusal.
         return ReadData_G2(a, Epc(), 0, 3, 2, 4, nullptr, 1, MaskAdr(), 0, Mask(), out.tagData,
                            &out.errorCode, kPort);
     }},
    {"ReadBufferNull", 0x02, {}, kRefused,
     [](auto a) {
         // A missing output buffer is refused before sending, so the reader is not asked for data
         // that has nowhere to go.
         return ReadData_G2(a, Epc(), 0, 3, 2, 4, Pwd(), 1, MaskAdr(), 0, Mask(), nullptr,
                            &out.errorCode, kPort);
     }},
    {"ReadErrorCodeNull", 0x02, {}, kRefused,
     [](auto a) {
         return ReadData_G2(a, Epc(), 0, 3, 2, 4, Pwd(), 1, MaskAdr(), 0, Mask(), out.tagData,
                            nullptr, kPort);
     }},
    {"BlockEraseEpc6", 0x07, Join({{6}, First(kEpc, 12), kReadFields, kPassword}), 24,
     [](auto a) {
         // Valid mask arguments with 8 bits are passed as well, yet none of them may appear: 1 +
         // 12 + 3 + 4 data bytes make Len 24.
         return BlockErase_G2(a, Epc(), 6, 3, 2, 4, Pwd(), 1, MaskAdr(), 8, Mask(),
                              &out.errorCode, kPort);
     }},
    {"BlockEraseMask", 0x07, Join({{0xFF}, kReadFields, kPassword, MaskBlock(0x01, 8)}), 17,
     [](auto a) {
         // At 255 the null EPC is accepted and the mask block follows the password: 1 + 3 + 4 + 5
         // data bytes, Len 17.
         return BlockErase_G2(a, nullptr, 255, 3, 2, 4, Pwd(), 1, MaskAdr(), 8, Mask(),
                              &out.errorCode, kPort);
     }},
    {"BlockEraseEpc32", 0x07, {}, kRefused,
     [](auto a) {
         // Usable mask arguments do not rescue a length of 32; the mask form needs exactly 255.
         return BlockErase_G2(a, Epc(), 32, 3, 2, 4, Pwd(), 1, MaskAdr(), 8, Mask(),
                              &out.errorCode, kPort);
     }},
    {"ExtReadEpc6", 0x15, Join({{6}, First(kEpc, 12), {0x03}, kWordAddress, {0x04}, kPassword}),
     25,
     [](auto a) {
         // The word address is two bytes passed by pointer, so Len is 25 where ReadData_G2 has 24
         // for the same EPC.
         return ExtReadData_G2(a, Epc(), 6, 3, kWordAddress.data(), 4, Pwd(), 1, MaskAdr(), 8,
                               Mask(), out.tagData, &out.errorCode, kPort);
     }},
    {"ExtReadMask", 0x15,
     Join({{0xFF, 0x03}, kWordAddress, {0x04}, kPassword, MaskBlock(0x02, 16)}), 19,
     [](auto a) {
         // Passes 2 where most rows pass 1, to show that the caller's value reaches the mask
         // block. 16 bits add two mask bytes: 15 data bytes, Len 19.
         return ExtReadData_G2(a, nullptr, 255, 3, kWordAddress.data(), 4, Pwd(), 2, MaskAdr(),
                               16, Mask(), out.tagData, &out.errorCode, kPort);
     }},
    {"ExtReadWordAddressNull", 0x15, {}, kRefused,
     [](auto a) {
         return ExtReadData_G2(a, Epc(), 6, 3, nullptr, 4, Pwd(), 1, MaskAdr(), 8, Mask(),
                               out.tagData, &out.errorCode, kPort);
     }},

    // Writes: word count first, EPC length second, data before the password.
    {"WriteEpc6TwoWords", 0x03,
     Join({{2, 6}, First(kEpc, 12), {0x03, 0x02}, First(kWords, 4), kPassword}), 28,
     [](auto a) { return Write(a, 2, 6); }},
    {"WriteMaskTwoWords", 0x03,
     Join({{2, 0xFF, 0x03, 0x02}, First(kWords, 4), kPassword, MaskBlock(0x01, 24)}), 4 + 3 + 16,
     [](auto a) { return Write(a, 2, 255, 24); }},
    {"WriteNoWordsDataUnread", 0x03, Join({{0, 0, 0x03, 0x02}, kPassword}), 12,
     [](auto a) { return Write(a, 0, 0, 0, nullptr); }},
    {"WriteDataNull", 0x03, {}, kRefused, [](auto a) { return Write(a, 1, 0, 0, nullptr); }},
    {"WriteLongestFrame", 0x03, Join({{121, 0, 0x03, 0x02}, First(kWords, 242), kPassword}), 254,
     [](auto a) { return Write(a, 121, 0); }},
    {"WriteLenPast255", 0x03, {}, kRefused, [](auto a) { return Write(a, 122, 0); }},
    {"WriteEpcAndWordsPast255", 0x03, {}, kRefused, [](auto a) { return Write(a, 91, 31); }},
    {"WriteEpc32", 0x03, {}, kRefused, [](auto a) { return Write(a, 1, 32); }},
    {"BlockWriteEpc6", 0x10,
     Join({{2, 6}, First(kEpc, 12), {0x03, 0x02}, First(kWords, 4), kPassword}), 28,
     [](auto a) {
         // Same data layout as the two-word WriteData_G2 row; only the command byte differs.
         return BlockWrite_G2(a, Epc(), 2, 6, 3, 2, Words(), Pwd(), 1, MaskAdr(), 8, Mask(),
                              &out.errorCode, kPort);
     }},
    {"BlockWriteMask", 0x10,
     Join({{1, 0xFF, 0x03, 0x02}, First(kWords, 2), kPassword, MaskBlock(0x01, 8)}), 2 + 1 + 16,
     [](auto a) {
         // One word and a one-byte mask: 4 + 2 + 4 + 5 data bytes, Len 19.
         return BlockWrite_G2(a, nullptr, 1, 255, 3, 2, Words(), Pwd(), 1, MaskAdr(), 8, Mask(),
                              &out.errorCode, kPort);
     }},
    {"ExtWriteEpc6", 0x16,
     Join({{2, 6}, First(kEpc, 12), {0x03}, kWordAddress, First(kWords, 4), kPassword}), 29,
     [](auto a) {
         // The two-byte word address makes Len 29, one more than the 28 of the plain write.
         return ExtWriteData_G2(a, Epc(), 2, 6, 3, kWordAddress.data(), Words(), Pwd(), 1,
                                MaskAdr(), 8, Mask(), &out.errorCode, kPort);
     }},
    {"ExtWriteMask", 0x16,
     Join({{2, 0xFF, 0x03}, kWordAddress, First(kWords, 4), kPassword, MaskBlock(0x01, 0)}),
     4 + 0 + 17,
     [](auto a) {
         // A mask of 0 bits still sends its 4 leading bytes, but the mask pointer is not needed
         // and may be null.
         return ExtWriteData_G2(a, nullptr, 2, 255, 3, kWordAddress.data(), Words(), Pwd(), 1,
                                MaskAdr(), 0, nullptr, &out.errorCode, kPort);
     }},
    {"WriteEpcSixWords", 0x04, Join({{6}, kPassword, First(kEpc, 12)}), 21,
     [](auto a) { return WriteEPC_G2(a, Pwd(), Epc(), 6, &out.errorCode, kPort); }},
    {"WriteEpcFortyWordsUnchecked", 0x04, Join({{40}, kPassword, First(kWords, 80)}), 89,
     [](auto a) { return WriteEPC_G2(a, Pwd(), Words(), 40, &out.errorCode, kPort); }},
    {"WriteEpcLenPast255", 0x04, {}, kRefused,
     [](auto a) { return WriteEPC_G2(a, Pwd(), Words(), 124, &out.errorCode, kPort); }},

    // Kill, lock, privacy, EAS.
    {"KillEpc6", 0x05, Join({{6}, First(kEpc, 12), kPassword}), 21,
     [](auto a) {
         // Null mask pointers are accepted because the EPC form does not use them.
         return KillTag_G2(a, Epc(), 6, Pwd(), 1, nullptr, 0, nullptr, &out.errorCode, kPort);
     }},
    {"KillMask96Bits", 0x05, Join({{0xFF}, kPassword, MaskBlock(0x01, 96)}), 25,
     [](auto a) {
         // 96 bits are 12 mask bytes, so the data is 1 + 4 + 16 = 21 bytes and Len is 25.
         return KillTag_G2(a, nullptr, 255, Pwd(), 1, MaskAdr(), 96, Mask(), &out.errorCode,
                           kPort);
     }},
    {"KillEpc32", 0x05, {}, kRefused,
     [](auto a) {
         return KillTag_G2(a, Epc(), 32, Pwd(), 1, MaskAdr(), 96, Mask(), &out.errorCode, kPort);
     }},
    {"LockEpc6", 0x06, Join({{6}, First(kEpc, 12), {0xC1, 0xC2}, kPassword}), 23,
     [](auto a) {
         // The two lock bytes go out in argument order, ahead of the password.
         return Lock_G2(a, Epc(), 6, 0xC1, 0xC2, Pwd(), 1, MaskAdr(), 8, Mask(), &out.errorCode,
                        kPort);
     }},
    {"LockMask", 0x06, Join({{0xFF, 0xC1, 0xC2}, kPassword, MaskBlock(0x01, 8)}), 16,
     [](auto a) {
         // The EPC pointer is valid here, but at 255 words no EPC byte may be sent.
         return Lock_G2(a, Epc(), 255, 0xC1, 0xC2, Pwd(), 1, MaskAdr(), 8, Mask(),
                        &out.errorCode, kPort);
     }},
    {"BlockLockEpc6", 0x0E, Join({{6}, First(kEpc, 12), kPassword, {0xB1}}), 22,
     [](auto a) {
         // Unlike in Lock_G2, the extra byte follows the password, even though both calls take an
         // EPC first.
         return BlockLock_G2(a, Epc(), 6, Pwd(), 0xB1, 1, MaskAdr(), 8, Mask(), &out.errorCode,
                             kPort);
     }},
    {"BlockLockMask", 0x0E, Join({{0xFF}, kPassword, {0xB1}, MaskBlock(0x01, 8)}), 15,
     [](auto a) {
         // The mask block comes last, behind the extra byte: 1 + 4 + 1 + 5 data bytes, Len 15.
         return BlockLock_G2(a, nullptr, 255, Pwd(), 0xB1, 1, MaskAdr(), 8, Mask(),
                             &out.errorCode, kPort);
     }},
    {"SetPrivacyByEpc6", 0x08, Join({{6}, First(kEpc, 12), kPassword}), 21,
     [](auto a) {
         return SetPrivacyByEPC_G2(a, Epc(), 6, Pwd(), 1, MaskAdr(), 8, Mask(), &out.errorCode,
                                   kPort);
     }},
    {"SetPrivacyByMask", 0x08, Join({{0xFF}, kPassword, MaskBlock(0x03, 8)}), 14,
     [](auto a) {
         // Another row with a first mask value other than 1, so a constant in its place would be
         // noticed.
         return SetPrivacyByEPC_G2(a, nullptr, 255, Pwd(), 3, MaskAdr(), 8, Mask(),
                                   &out.errorCode, kPort);
     }},
    {"SetPrivacyByEpc32", 0x08, {}, kRefused,
     [](auto a) {
         return SetPrivacyByEPC_G2(a, Epc(), 32, Pwd(), 1, MaskAdr(), 8, Mask(), &out.errorCode,
                                   kPort);
     }},
    {"SetPrivacyWithoutEpc", 0x09, kPassword, 8,
     [](auto a) { return SetPrivacyWithoutEPC_G2(a, Pwd(), &out.errorCode, kPort); }},
    {"ResetPrivacy", 0x0A, kPassword, 8,
     [](auto a) { return ResetPrivacy_G2(a, Pwd(), &out.errorCode, kPort); }},
    {"ResetPrivacyPasswordNull", 0x0A, {}, kRefused,
     [](auto a) { return ResetPrivacy_G2(a, nullptr, &out.errorCode, kPort); }},
    {"CheckPrivacy", 0x0B, {}, 4,
     [](auto a) { return CheckPrivacy_G2(a, &out.byte, &out.errorCode, kPort); }},
    {"EasConfigureEpc6", 0x0C, Join({{6}, First(kEpc, 12), kPassword, {0xE5}}), 22,
     [](auto a) {
         // The extra byte stands behind the password, as in BlockLock_G2.
         return EASConfigure_G2(a, Epc(), 6, Pwd(), 0xE5, 1, MaskAdr(), 8, Mask(),
                                &out.errorCode, kPort);
     }},
    {"EasConfigureMask", 0x0C, Join({{0xFF}, kPassword, {0xE5}, MaskBlock(0x01, 16)}), 16,
     [](auto a) {
         return EASConfigure_G2(a, nullptr, 255, Pwd(), 0xE5, 1, MaskAdr(), 16, Mask(),
                                &out.errorCode, kPort);
     }},
    {"EasConfigureEpc100", 0x0C, {}, kRefused,
     [](auto a) {
         // A length well inside the refused range, so the check is not tied to its two ends.
         return EASConfigure_G2(a, Epc(), 100, Pwd(), 0xE5, 1, MaskAdr(), 16, Mask(),
                                &out.errorCode, kPort);
     }},
    {"EasAlarm", 0x0D, {}, 4, [](auto a) { return EASAlarm_G2(a, &out.errorCode, kPort); }},
    {"EasAlarmErrorCodeNull", 0x0D, {}, kRefused,
     [](auto a) { return EASAlarm_G2(a, nullptr, kPort); }},

    // The reader-side buffer.
    {"ReadBuffer", 0x72, {}, 4,
     [](auto a) { return ReadBuffer_G2(a, &out.length, &out.count, out.tagData, kPort); }},
    {"ReadBufferTagDataNull", 0x72, {}, kRefused,
     [](auto a) { return ReadBuffer_G2(a, &out.length, &out.count, nullptr, kPort); }},
    {"GetBufferCount", 0x74, {}, 4, [](auto a) { return GetBufferCnt_G2(a, &out.count, kPort); }},
    {"ClearBuffer", 0x73, {}, 4, [](auto a) { return ClearBuffer_G2(a, kPort); }},
    {"SetSaveLength", 0x70, {0x2A}, 5, [](auto a) { return SetSaveLen(a, 0x2A, kPort); }},
    {"GetSaveLength", 0x71, {}, 4, [](auto a) { return GetSaveLen(a, &out.byte, kPort); }},
    {"GetSaveLengthNull", 0x71, {}, kRefused, [](auto a) { return GetSaveLen(a, nullptr, kPort); }},

    // Chip-specific.
    {"GetMonzaEpc6", 0x11, Join({{6}, First(kEpc, 12), kPassword}), 21,
     [](auto a) {
         // The byte is only an output here; the request carries the EPC and the password and
         // nothing of it.
         return GetMonza4QTWorkParamter_G2(a, Epc(), 6, Pwd(), 1, MaskAdr(), 8, Mask(), &out.byte,
                                           &out.errorCode, kPort);
     }},
    {"GetMonzaMask", 0x11, Join({{0xFF}, kPassword, MaskBlock(0x01, 8)}), 14,
     [](auto a) {
         return GetMonza4QTWorkParamter_G2(a, nullptr, 255, Pwd(), 1, MaskAdr(), 8, Mask(),
                                           &out.byte, &out.errorCode, kPort);
     }},
    {"GetMonzaEpc40", 0x11, {}, kRefused,
     [](auto a) {
         // 40 words are refused here although WriteEPC_G2 sends that many, because this length
         // selects a tag by its EPC.
         return GetMonza4QTWorkParamter_G2(a, Epc(), 40, Pwd(), 1, MaskAdr(), 8, Mask(),
                                           &out.byte, &out.errorCode, kPort);
     }},
    {"SetMonzaEpc6", 0x12, Join({{6}, First(kEpc, 12), {0x00, 0x40}, kPassword}), 23,
     [](auto a) {
         // The one-byte argument is sent as two bytes, 0x00 first, which gives 1 + 12 + 2 + 4 data
         // bytes and Len 23.
         return SetMonza4QTWorkParamter_G2(a, Epc(), 6, 0x40, Pwd(), 1, MaskAdr(), 8, Mask(),
                                           &out.errorCode, kPort);
     }},
    {"SetMonzaMask", 0x12, Join({{0xFF, 0x00, 0x40}, kPassword, MaskBlock(0x01, 4)}), 16,
     [](auto a) {
         // 4 bits still take a whole mask byte, so the block has 5 bytes and Len is 16.
         return SetMonza4QTWorkParamter_G2(a, nullptr, 255, 0x40, Pwd(), 1, MaskAdr(), 4, Mask(),
                                           &out.errorCode, kPort);
     }},
    {"SetMonzaEpc40", 0x12, {}, kRefused,
     [](auto a) {
         return SetMonza4QTWorkParamter_G2(a, Epc(), 40, 0x40, Pwd(), 1, MaskAdr(), 4, Mask(),
                                           &out.errorCode, kPort);
     }},
    {"SetTagCustomFunction", 0x3A, {0x9C}, 5,
     [](auto a) {
         // Sent as the request's only data byte. It must be set when the row runs, since the other
         // rows share this field as an output.
         out.byte = 0x9C;
         return SetTagCustomFunction(a, &out.byte, kPort);
     }},
};

// GoogleTest builds a new fixture for each row, so the record of writes starts empty and a count
// of 1 means this call alone.
class RequestLayout : public ScriptedSerialTest,
                      public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(RequestLayout, BytesOnTheWire) {
    const LayoutCase& c = GetParam();
    // A local copy, because the calls take the address by pointer and may replace it with the one
    // in the answer.
    unsigned char address = kAddress;
    const int result = c.call(&address);
    if (c.len == kRefused) {
        EXPECT_EQ(result, 0xFF);
        // The result alone would not prove that the refusal came before the write.
        EXPECT_TRUE(reader.writes().empty()) << Hex(Sent());
        // Nothing was written, so the checks below would have no bytes to index.
        return;
    }
    // Must be an ASSERT, since sent[0] is read next. The result is not checked for these rows: no
    // answer is queued, so only the request matters.
    ASSERT_EQ(reader.writes().size(), 1u);
    const Bytes sent = Sent();
    // Compares the wire with the number written in the row, independently of the Len that Request
    // works out from the data.
    EXPECT_EQ(sent[0], c.len);
    // One more than Len, which does not count itself.
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(c.len) + 1);
    // Covers the address, command, data and CRC in one go; comparing hex text keeps a mismatch
    // readable.
    EXPECT_EQ(Hex(sent), Hex(Request(kAddress, c.cmd, c.data)));
}

INSTANTIATE_TEST_SUITE_P(Gen2, RequestLayout, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& row) {
                             // Becomes part of the test's name, so each row needs a name that is
                             // unique and valid there.
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace velmora::testing::gen2
