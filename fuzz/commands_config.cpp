// Reader settings, work and auto-running modes, I/O and clock, region and channels, the
// baud-rate change, the ISO 18000-6B commands, active-mode data and the tag-buffer
// information.
#include <velmora.h>

#include <algorithm>

#include "codecs/frame/frame.h"
#include "fuzz/command_table.h"
#include "tests/support/frames.h"

namespace velmora::fuzz {
namespace {

using UC = unsigned char;
using US = unsigned short;
using UI = unsigned int;
using velmora::testing::Response;

// Channel texts of regions 1 to 5, plus the closing null pointer; nothing for others.
std::size_t FrequencySlots(int region) {
    // Entry 0 is a filler so that region indexes the table directly: region 1 gives 20 + 1 = 21
    // slots.
    constexpr std::size_t kChannels[] = {0, 20, 50, 32, 15, 19};
    return region >= 1 && region <= 5 ? kChannels[region] + 1 : 0;
}

std::vector<Bytes> TagBufferInfoFrames() {
    // Eleven leading bytes, the length 0x04 at index 11, then four bytes: a record of 12 + 4 = 16
    // bytes.
    Bytes record{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                 0x09, 0x0A, 0x0B, 0x04, 0xE2, 0x00, 0x11, 0x22};
    Bytes two = record;
    // The first frame carries the record twice, but CollectRecords takes one record per frame, so
    // the second copy is trailing data it must step over by the frame length. Copying from record,
    // not from two, keeps the source iterators valid while two grows.
    two.insert(two.end(), record.begin(), record.end());
    return {Response(0x00, 0x43, 0x01, two), Response(0x00, 0x43, 0x00, record)};
}

// The lambda captures nothing, which lets it convert to the plain function pointer CommandCall.
// The 0 after CMD says that a successful answer has no data.
#define SET1(NAME, CMD)                                                                          \
    {                                                                                            \
#NAME, CMD, 0, [](FuzzInput & p, Fence&, UC * a, int h) { return NAME(a, p.Byte(), h); } \
    }
// The first byte is read into a local because C++ leaves the order of argument evaluation open.
// Two p.Byte() calls in one argument list could swap, and the same input would then mean different
// requests under different compilers.
#define SET2(NAME, CMD)                                                               \
    {                                                                                 \
#NAME, CMD, 0, [](FuzzInput& p, Fence&, UC* a, int h) {                             \
            const UC first = p.Byte();                                                      \
            return NAME(a, first, p.Byte(), h);                                             \
        } \
    }
// Takes nothing from the request parameters; the single data byte of the answer goes to a fenced
// one-byte block.
#define GET1(NAME, CMD)                                                                     \
    {                                                                                       \
#NAME, CMD, 1,                                                                      \
            [](FuzzInput&, Fence & f, UC * a, int h) { return NAME(a, f.Scalar<UC>(), h); } \
    }

// Constructing this object at static initialization registers the entries. Their order here is
// free, since Commands() is sorted by name. Several entries may share a Cmd, as the three region
// setters do with 0x22.
const RegisterCommands kConfig{
    SET2(SetRegion, 0x22),
    SET1(SetAddress, 0x24),
    SET1(SetInventoryScanTime, 0x25),
    SET1(SetRfPower, 0x2F),
    {"BuzzerAndLEDControl", 0x33, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) {
         const UC v1 = p.Byte(), v2 = p.Byte();
         return BuzzerAndLEDControl(a, v1, v2, p.Byte(), h);
     }},
    SET1(SetAntennaMultiplexing, 0x3F),
    SET1(SetBeepNotification, 0x40),
    {"GetSystemParameter", 0x36, 45,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         // The output blocks add up to the 45 data bytes of the seed answer: 7 single bytes, 2 for
         // the short, 1 more, 32 for the array and 3 last ones.
         return GetSystemParameter(a, f.Scalar<UC>(), f.Scalar<UC>(), f.Scalar<UC>(),
                                   f.Scalar<UC>(), f.Scalar<UC>(), f.Scalar<UC>(), f.Scalar<UC>(),
                                   f.Scalar<US>(), f.Scalar<UC>(), f.Bytes(32), f.Scalar<UC>(),
                                   f.Scalar<UC>(), f.Scalar<UC>(), h);
     }},
    SET1(SetWorkMode, 0x35),
    SET1(SetEASSensitivity, 0x37),
    SET1(SetTriggerTime, 0x49),
    SET2(SetResponsePamametersofAuto_runningMode, 0x3C),
    SET1(SetInventoryInterval, 0x3D),
    SET1(SelectTagType, 0x3E),
    SET1(SetNotificationPulseOutput, 0x48),
    SET2(SetTIDParameter, 0x4A),
    // The mask bytes are read for the bit length / 8, rounded up.
    {"SetMask", 0x3B, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         // bits has to be read before the call because it sizes the mask block: 9 bits give 2
         // bytes, and reading a third would leave the block.
         const UC bank = p.Byte(), bits = p.Byte();
         return SetMask(a, bank, f.Input(p, 2), bits, f.Bytes(link::MaskByteCount(bits)), h);
     }},
    SET1(SetRelay, 0x45),
    SET1(SetGPIO, 0x46),
    GET1(GetGPIOStatus, 0x47),
    {"SetReal_timeClock", 0x41, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) { return SetReal_timeClock(a, f.Input(p, 6), h); }},
    {"GetTime", 0x42, 6,
     [](FuzzInput&, Fence& f, UC* a, int h) { return GetTime(a, f.Bytes(6), h); }},
    SET1(SetRevDelay, 0x27),
    GET1(GetRevDelay, 0x31),
    {"SetRegionAndChannel", 0x22, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) {
         // The region stays a raw byte, so values up to 255 reach the function, while the next
         // entry folds them to 0 to 7.
         const int region = p.Byte();
         const UC low = p.Byte();
         return SetRegionAndChannel(a, region, low, p.Byte(), h);
     }},
    {"SetRegionWithDefaultChannel", 0x22, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) {
         return SetRegionWithDefaultChannel(a, p.Byte() % 8, h);
     }},
    {"GetFrequency", 0x00, 0,
     [](FuzzInput& p, Fence& f, UC*, int) {
         // Folding to 0 to 7 covers regions 1 to 5 and the values just outside them. For 0, 6 and
         // 7 the block has no slots, so storing even one pointer would overrun it.
         const int region = p.Byte() % 8;
         return GetFrequency(
             region, reinterpret_cast<char**>(f.Bytes(FrequencySlots(region) * sizeof(char*))));
     }},
    {"SetBaudRate", 0x28, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) { return SetBaudRate(a, p.Byte() % 8, h); }},

    // ISO 18000-6B: a UID is 8 bytes; the UID list holds 248.
    {"InventorySingle_6B", 0x50, 11,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         // One byte and a block of 10 match the 11 data bytes of the seed answer.
         return InventorySingle_6B(a, f.Scalar<UC>(), f.Bytes(10), h);
     }},
    {"InventoryMultiple_6B", 0x51, 18,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         // The three bytes are read in a fixed order ahead of the 8-byte input. The 248-byte list
         // has room for 31 UIDs.
         const UC condition = p.Byte(), start = p.Byte(), mask = p.Byte();
         return InventoryMultiple_6B(a, condition, start, mask, f.Input(p, 8), f.Scalar<UC>(),
                                     f.Bytes(248), f.Scalar<UI>(), h);
     }},
    {"ReadData_6B", 0x52, 8,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         // The output block is exactly count bytes, possibly none, so an answer with more data
         // than was asked for must not be copied whole.
         const UC start = p.Byte(), count = p.Byte();
         return ReadData_6B(a, f.Input(p, 8), start, count, f.Bytes(count), f.Scalar<int>(), h);
     }},
    {"WriteData_6B", 0x53, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         // The data to write is a fenced block and not input: the UID and these two bytes use 10
         // of the 16 parameter bytes, while length can reach 255.
         const UC start = p.Byte(), length = p.Byte();
         return WriteData_6B(a, f.Input(p, 8), start, f.Bytes(length), length, f.Scalar<UC>(),
                             f.Scalar<int>(), h);
     }},
    {"Lock_6B", 0x55, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const UC lock_address = p.Byte();
         return Lock_6B(a, f.Input(p, 8), lock_address, f.Scalar<int>(), h);
     }},
    {"CheckLock_6B", 0x54, 1,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const UC lock_address = p.Byte();
         return CheckLock_6B(a, f.Input(p, 8), lock_address, f.Scalar<UC>(), f.Scalar<int>(), h);
     }},

    // Active mode: the serial buffer holds 1000 bytes, the TCP one 8000.
    {"ReadActiveModeData", 0xEE, 16,
     [](FuzzInput&, Fence& f, UC*, int h) {
         // Handles below 256 are treated as serial and the rest as TCP, which selects the buffer
         // size the function has to respect.
         const std::size_t size = h < 256 ? 1000 : 8000;
         UC* data = f.Bytes(size);
         // Starts at 0 because ReadActiveModeData can return early without setting the count, and
         // the check below reads it on every path.
         int* count = f.Scalar<int>(0);
         const int result = ReadActiveModeData(data, count, h);
         // Checks the unused tail: with 16 bytes read on serial, offsets 16 to 999 must still hold
         // the fill. The clamp keeps the offset inside the block; a negative count converts to a
         // huge value and ends up at size, leaving no tail to check.
         Fence::ExpectFillFrom(data, std::clamp<std::size_t>(*count, 0, size), size);
         return result;
     },
     nullptr, true},
    {"GetTagBufferInfo", 0x43, 0,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         UC* data = f.Bytes(6000);
         int* count = f.Scalar<int>(0);
         const int result = GetTagBufferInfo(a, data, count, h);
         // Beyond the tail check, the total is compared with the frames sent. Data starts at frame
         // offset 4, so frame[15] holds the record's length, and a 4 there accounts for 16 bytes.
         Fence::ExpectFillFrom(data, std::clamp<std::size_t>(*count, 0, 6000), 6000);
         // Each frame gives one record: 12 bytes and the length its byte 11 names.
         ExpectFromCheckedFrames(
             0x43, static_cast<std::size_t>(std::max(*count, 0)),
             [](const UC* frame, std::size_t) -> std::size_t { return 12u + frame[4 + 11]; });
         return result;
     },
     TagBufferInfoFrames},
    {"ClearTagBuffer", 0x44, 0,
     [](FuzzInput&, Fence&, UC* a, int h) { return ClearTagBuffer(a, h); }},
};

#undef SET1
#undef SET2
#undef GET1

}  // namespace
}  // namespace velmora::fuzz
