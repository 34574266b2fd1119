// Gen2 inventories, memory access, security, the reader-side tag buffer and the
// chip-specific commands. The tag is named by an EPC or by a mask as the EPC length
// parameter says; each pointer gets a block only as large as the form that reads it (an
// empty block for the form that must not read it), so a read of the wrong one is caught.
#include <velmora.h>

#include <algorithm>

#include "codecs/frame/frame.h"
#include "fuzz/command_table.h"
#include "tests/support/frames.h"

namespace velmora::fuzz {
namespace {

using UC = unsigned char;
using UI = unsigned int;
using velmora::testing::Response;

// The EPC length value that makes a call name its tag by mask. Any other value counts EPC words of
// 2 bytes, so 6 stands for a 12-byte EPC and 0 for an empty one.
constexpr UC kMaskForm = 0xFF;

// The EPC-or-mask parameters, from the input: EPC length, mask bank, mask bit length.
struct TagName {
    // Declared first because members are initialised in declaration order and all three block
    // sizes depend on it. Moved below a pointer, it would still be unset when that block is sized.
    UC epcWords;
    const UC* epc;
    UC maskBank;
    const UC* maskAddress;
    // Has to stay above maskBytes, whose block size is worked out from it.
    UC maskBits;
    const UC* maskBytes;

    // Takes three input bytes in either form, so what a caller draws next starts at the same
    // place. With epcWords 6 the EPC block has 12 bytes and both mask blocks are empty; with 0xFF
    // the EPC block is empty, the mask address has 2 bytes and the mask has what
    // link::MaskByteCount gives for maskBits.
    TagName(FuzzInput& p, Fence& f)
        : epcWords(p.Byte()),
          epc(f.Bytes(epcWords == kMaskForm ? 0 : 2u * epcWords)),
          maskBank(p.Byte()),
          maskAddress(f.Bytes(epcWords == kMaskForm ? 2 : 0)),
          maskBits(p.Byte()),
          maskBytes(f.Bytes(epcWords == kMaskForm ? link::MaskByteCount(maskBits) : 0)) {}
};

// The inventory request's optional blocks: each flag byte, and the mask read only when its
// flag is exactly 1.
struct InventoryRequest {
    // These twelve come before the pointers because the sizes of both blocks below depend on
    // maskFlag and maskBits. Declaration order decides this, not the order of the initialiser
    // list.
    UC lead1, lead2, maskBank, maskBits, maskFlag, pair1, pair2, pairFlag, t1, t2, t3, tripleFlag;
    const UC* maskAddress;
    const UC* maskBytes;

    // Draws twelve bytes whatever the flags say. A maskFlag of 2 leaves both mask blocks empty
    // while maskBits still goes to the call, so code that took any nonzero flag for a mask would
    // read outside an empty block.
    InventoryRequest(FuzzInput& p, Fence& f)
        : lead1(p.Byte()),
          lead2(p.Byte()),
          maskBank(p.Byte()),
          maskBits(p.Byte()),
          maskFlag(p.Byte()),
          pair1(p.Byte()),
          pair2(p.Byte()),
          pairFlag(p.Byte()),
          t1(p.Byte()),
          t2(p.Byte()),
          t3(p.Byte()),
          tripleFlag(p.Byte()),
          maskAddress(f.Bytes(maskFlag == 1 ? 2 : 0)),
          maskBytes(f.Bytes(maskFlag == 1 ? link::MaskByteCount(maskBits) : 0)) {}
};

// A separate block of exactly 4 bytes for each call, which takes nothing from the fuzz input.
UC* Password(Fence& f) {
    return f.Bytes(4);
}

// Inventory answers: frames of Status 3 with tags, then a Status 1 frame.
Bytes InventoryData(UC count) {
    // Two leading bytes, then 14 per tag: a length byte, 12 EPC bytes and the signal byte. A count
    // of 3 therefore gives 2 + 3 * 14 = 44 bytes.
    Bytes data{0x01, count};
    for (UC i = 0; i < count; ++i) {
        data.push_back(12);
        // The tag's index goes in the high half of each byte: tag 0 is 0x00 to 0x0B, tag 1 is 0x10
        // to 0x1B. Tags of one frame thus differ in every EPC byte.
        for (UC b = 0; b < 12; ++b)
            data.push_back(static_cast<UC>(i * 16 + b));
        data.push_back(0x40 + i);  // signal byte
    }
    return data;
}
// What one frame of an inventory answer (tag data from byte 6) and of a buffer read (from
// byte 5) gives the caller.
std::size_t InventoryTagBytes(const UC*, std::size_t size) {
    // Takes off the 6 bytes before the tags and 2 after them. The subtraction is unsigned, so size
    // has to be at least 8.
    return size - 8;
}
// Has the same signature as InventoryTagBytes, so that either can be handed to
// ExpectFromCheckedFrames; neither needs the frame's bytes, only its size.
std::size_t BufferTagBytes(const UC*, std::size_t size) {
    // One byte less than for an inventory, as only the count stands before the records here: 5
    // bytes in front and 2 behind.
    return size - 7;
}

// Three frames of falling tag counts, so a reader that stops early or handles only equal frames
// gives a different total. At 14 bytes a tag they hold 42 + 28 + 14 = 84 bytes of tag data.
std::vector<Bytes> InventoryTrain() {
    return {Response(0x00, 0x01, 0x03, InventoryData(3)),
            Response(0x00, 0x01, 0x03, InventoryData(2)),
            Response(0x00, 0x01, 0x01, InventoryData(1))};
}
// The same shape under command 0x00, with one continued frame and one final frame: 28 + 14 = 42
// bytes of tag data.
std::vector<Bytes> FastInventoryTrain() {
    return {Response(0x00, 0x00, 0x03, InventoryData(2)),
            Response(0x00, 0x00, 0x01, InventoryData(1))};
}
// Two frames with the same records, told apart by status alone: 3 for the first, 1 for the last.
std::vector<Bytes> BufferTrain() {
    Bytes records{0x02};
    // Each record is 16 bytes: two in front, a 12-byte EPC ending in i, and two behind. A frame
    // thus carries 32 bytes of records after its count, and the train 64.
    for (UC i = 0; i < 2; ++i)
        records.insert(records.end(),
                       {0x01, 0x0C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, i, 0x50, 0x01});
    return {Response(0x00, 0x72, 0x03, records), Response(0x00, 0x72, 0x01, records)};
}

// A row gives the function's name, its command byte, a reply size and the call itself; the rows
// whose answer spans several frames add a function that builds them. Each lambda gets the address
// and handle from outside and draws the rest from the input or the fence.
const RegisterCommands kGen2{
    // The tag data fill the buffer up to the length reported, never beyond.
    {"Inventory_G2", 0x01, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const InventoryRequest r(p, f);
         UC* data = f.Bytes(6000);
         // Kept in a variable because both checks after the call read the length through it.
         UI* length = f.Scalar<UI>();
         const int result =
             Inventory_G2(a, r.lead1, r.lead2, r.maskBank, r.maskAddress, r.maskBits, r.maskBytes,
                          r.maskFlag, r.pair1, r.pair2, r.pairFlag, r.t1, r.t2, r.t3, r.tripleFlag,
                          data, f.Scalar<UC>(), length, f.Scalar<UI>(), h);
         // The clamp keeps the start of the check inside the block: a length of 84 has bytes 84 to
         // 5999 checked, while one above 6000 leaves nothing to check here.
         Fence::ExpectFillFrom(data, std::min<std::size_t>(*length, 6000), 6000);
         // Gets the length unclamped, so a report larger than the buffer is still compared as it
         // was given.
         ExpectFromCheckedFrames(0x01, *length, InventoryTagBytes);
         return result;
     },
     InventoryTrain},
    {"Fast_EPC_Inventory_G2", 0x00, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         UC* data = f.Bytes(6000);
         UI* length = f.Scalar<UI>();
         // Drawn in separate declarators, which run left to right; call arguments have no fixed
         // order. The fifth byte can be drawn inside the call because it is the only draw there.
         const UC d0 = p.Byte(), d1 = p.Byte(), d2 = p.Byte(), d4 = p.Byte();
         const int result = Fast_EPC_Inventory_G2(a, d0, d1, d2, d4, f.Scalar<UC>(p.Byte()), data,
                                                  length, f.Scalar<UI>(), h);
         Fence::ExpectFillFrom(data, std::min<std::size_t>(*length, 6000), 6000);
         ExpectFromCheckedFrames(0x00, *length, InventoryTagBytes);
         return result;
     },
     FastInventoryTrain},
    // The tag data are the Data bytes after the count.
    {"SingleTagInventory_G2", 0x0F, 14,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         // One byte less than the Data, as the count is not copied out: 14 Data bytes need a
         // 13-byte block. The test for 0 keeps the subtraction from going below zero.
         return SingleTagInventory_G2(a, f.Bytes(f.replyData > 0 ? f.replyData - 1 : 0), nullptr,
                                      f.Scalar<UI>(), h);
     }},
    // The read buffer holds 2 x word count bytes, or every Data byte for a word count of 0.
    {"ReadData_G2", 0x02, 4,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         // The word count is drawn once and used twice, as the argument and as the buffer's size;
         // two draws could disagree.
         const UC bank = p.Byte(), word_address = p.Byte(), words = p.Byte();
         return ReadData_G2(a, t.epc, t.epcWords, bank, word_address, words, Password(f),
                            t.maskBank, t.maskAddress, t.maskBits, t.maskBytes,
                            f.Bytes(words > 0 ? 2u * words : f.replyData), f.Scalar<UI>(), h);
     }},
    {"ExtReadData_G2", 0x15, 4,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         const UC bank = p.Byte(), words = p.Byte();
         // The word address is a 2-byte block from the input here, not a single byte as in
         // ReadData_G2. It is the only draw left in the call, so its place in the input is fixed.
         return ExtReadData_G2(a, t.epc, t.epcWords, bank, f.Input(p, 2), words, Password(f),
                               t.maskBank, t.maskAddress, t.maskBits, t.maskBytes,
                               f.Bytes(words > 0 ? 2u * words : f.replyData), f.Scalar<UI>(), h);
     }},
    {"WriteData_G2", 0x03, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         const UC bank = p.Byte(), word_address = p.Byte(), words = p.Byte();
         // The data word count comes before the EPC length in this call. Both are single bytes, so
         // swapping them would compile and leave the blocks sized for the wrong counts.
         return WriteData_G2(a, t.epc, words, t.epcWords, bank, word_address, f.Bytes(2u * words),
                             Password(f), t.maskBank, t.maskAddress, t.maskBits, t.maskBytes,
                             f.Scalar<UI>(), h);
     }},
    {"BlockWrite_G2", 0x10, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         const UC bank = p.Byte(), word_address = p.Byte(), words = p.Byte();
         return BlockWrite_G2(a, t.epc, words, t.epcWords, bank, word_address, f.Bytes(2u * words),
                              Password(f), t.maskBank, t.maskAddress, t.maskBits, t.maskBytes,
                              f.Scalar<UI>(), h);
     }},
    {"ExtWriteData_G2", 0x16, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         const UC bank = p.Byte(), words = p.Byte();
         return ExtWriteData_G2(a, t.epc, words, t.epcWords, bank, f.Input(p, 2),
                                f.Bytes(2u * words), Password(f), t.maskBank, t.maskAddress,
                                t.maskBits, t.maskBytes, f.Scalar<UI>(), h);
     }},
    {"WriteEPC_G2", 0x04, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         // No TagName here, since the call takes neither an EPC nor a mask; the word count is the
         // first input byte.
         const UC words = p.Byte();
         return WriteEPC_G2(a, Password(f), f.Bytes(2u * words), words, f.Scalar<UI>(), h);
     }},
    {"BlockErase_G2", 0x07, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         const UC bank = p.Byte(), word_address = p.Byte(), words = p.Byte();
         // The word count goes by value only: an erase has no data block to size.
         return BlockErase_G2(a, t.epc, t.epcWords, bank, word_address, words, Password(f),
                              t.maskBank, t.maskAddress, t.maskBits, t.maskBytes, f.Scalar<UI>(),
                              h);
     }},
    {"KillTag_G2", 0x05, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         return KillTag_G2(a, t.epc, t.epcWords, Password(f), t.maskBank, t.maskAddress, t.maskBits,
                           t.maskBytes, f.Scalar<UI>(), h);
     }},
    {"Lock_G2", 0x06, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         return Lock_G2(a, t.epc, t.epcWords, p.Byte(), p.Byte(), Password(f), t.maskBank,
                        t.maskAddress, t.maskBits, t.maskBytes, f.Scalar<UI>(), h);
     }},
    {"BlockLock_G2", 0x0E, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         return BlockLock_G2(a, t.epc, t.epcWords, Password(f), p.Byte(), t.maskBank, t.maskAddress,
                             t.maskBits, t.maskBytes, f.Scalar<UI>(), h);
     }},
    {"SetPrivacyByEPC_G2", 0x08, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         return SetPrivacyByEPC_G2(a, t.epc, t.epcWords, Password(f), t.maskBank, t.maskAddress,
                                   t.maskBits, t.maskBytes, f.Scalar<UI>(), h);
     }},
    {"SetPrivacyWithoutEPC_G2", 0x09, 0,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         return SetPrivacyWithoutEPC_G2(a, Password(f), f.Scalar<UI>(), h);
     }},
    {"ResetPrivacy_G2", 0x0A, 0,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         return ResetPrivacy_G2(a, Password(f), f.Scalar<UI>(), h);
     }},
    {"CheckPrivacy_G2", 0x0B, 1,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         return CheckPrivacy_G2(a, f.Scalar<UC>(), f.Scalar<UI>(), h);
     }},
    {"EASConfigure_G2", 0x0C, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         return EASConfigure_G2(a, t.epc, t.epcWords, Password(f), p.Byte(), t.maskBank,
                                t.maskAddress, t.maskBits, t.maskBytes, f.Scalar<UI>(), h);
     }},
    {"EASAlarm_G2", 0x0D, 0,
     [](FuzzInput&, Fence& f, UC* a, int h) { return EASAlarm_G2(a, f.Scalar<UI>(), h); }},
    {"InventoryBuffer_G2", 0x18, 4,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         // Same request as Inventory_G2, but the call has no tag data buffer, so there is no fill
         // or length to check afterwards.
         const InventoryRequest r(p, f);
         return InventoryBuffer_G2(a, r.lead1, r.lead2, r.maskBank, r.maskAddress, r.maskBits,
                                   r.maskBytes, r.maskFlag, r.pair1, r.pair2, r.pairFlag, r.t1,
                                   r.t2, r.t3, r.tripleFlag, f.Scalar<UI>(), f.Scalar<UI>(), h);
     }},
    {"ReadBuffer_G2", 0x72, 0,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         UC* data = f.Bytes(6000);
         UI* length = f.Scalar<UI>();
         const int result = ReadBuffer_G2(a, length, f.Scalar<UI>(), data, h);
         Fence::ExpectFillFrom(data, std::min<std::size_t>(*length, 6000), 6000);
         // Uses BufferTagBytes because these frames have one byte less before the records than an
         // inventory's.
         ExpectFromCheckedFrames(0x72, *length, BufferTagBytes);
         return result;
     },
     BufferTrain},
    {"GetBufferCnt_G2", 0x74, 2,
     [](FuzzInput&, Fence& f, UC* a, int h) { return GetBufferCnt_G2(a, f.Scalar<UI>(), h); }},
    {"ClearBuffer_G2", 0x73, 0,
     [](FuzzInput&, Fence&, UC* a, int h) { return ClearBuffer_G2(a, h); }},
    {"SetSaveLen", 0x70, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) { return SetSaveLen(a, p.Byte(), h); }},
    {"GetSaveLen", 0x71, 1,
     [](FuzzInput&, Fence& f, UC* a, int h) { return GetSaveLen(a, f.Scalar<UC>(), h); }},
    {"GetMonza4QTWorkParamter_G2", 0x11, 2,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         return GetMonza4QTWorkParamter_G2(a, t.epc, t.epcWords, Password(f), t.maskBank,
                                           t.maskAddress, t.maskBits, t.maskBytes, f.Scalar<UC>(),
                                           f.Scalar<UI>(), h);
     }},
    {"SetMonza4QTWorkParamter_G2", 0x12, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const TagName t(p, f);
         return SetMonza4QTWorkParamter_G2(a, t.epc, t.epcWords, p.Byte(), Password(f), t.maskBank,
                                           t.maskAddress, t.maskBits, t.maskBytes, f.Scalar<UI>(),
                                           h);
     }},
    {"SetTagCustomFunction", 0x3A, 1,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         // The byte is passed by pointer and starts with a value from the input, so the call can
         // both read and overwrite it.
         return SetTagCustomFunction(a, f.Scalar<UC>(p.Byte()), h);
     }},
};

}  // namespace
}  // namespace velmora::fuzz
