// Calibration and self-test, module identity and settings, AT mode and pass-through.
#include <velmora.h>

#include <algorithm>

#include "fuzz/command_table.h"

namespace velmora::fuzz {
namespace {

using UC = unsigned char;
using US = unsigned short;
using UI = unsigned int;

// Command bytes repeat in this table: 0x60 belongs to both EnableTestFreq and SetWorkTime, 0x61 to
// both GetADValue and GetWorkTime. Only the name tells such rows apart, so the byte cannot serve
// as a key. InSelfTestMode masks its input byte with 1, so it is called with 0 or 1 only.
const RegisterCommands kService{
    {"InSelfTestMode", 0x26, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) { return InSelfTestMode(a, p.Byte() & 1, h); }},
    {"SetDAC", 0x29, 0, [](FuzzInput& p, Fence&, UC* a, int h) { return SetDAC(a, p.Byte(), h); }},
    {"GetDAC", 0x2A, 1,
     [](FuzzInput&, Fence& f, UC* a, int h) { return GetDAC(a, f.Scalar<UC>(), h); }},
    {"CheckPowerParameter", 0x2B, 1,
     [](FuzzInput&, Fence& f, UC* a, int h) { return CheckPowerParameter(a, f.Scalar<UC>(), h); }},
    {"SolidifyDACandPowerlist", 0x2C, 1,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         // The list is a block of exactly 31 input bytes, so a read of a 32nd would leave it.
         return SolidifyDACandPowerlist(a, f.Input(p, 31), f.Scalar<UC>(), h);
     }},
    {"GetStartInformation", 0x2D, 9,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         // Nine separate one-byte outputs, matching the row's reply size of 9. A write wider than
         // one byte would leave its block.
         return GetStartInformation(a, f.Scalar<UC>(), f.Scalar<UC>(), f.Scalar<UC>(),
                                    f.Scalar<UC>(), f.Scalar<UC>(), f.Scalar<UC>(), f.Scalar<UC>(),
                                    f.Scalar<UC>(), f.Scalar<UC>(), h);
     }},
    {"RfOutput", 0x30, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) { return RfOutput(a, p.Byte(), h); }},
    {"DeleteRfOutput", 0x32, 1,
     [](FuzzInput&, Fence& f, UC* a, int h) { return DeleteRfOutput(a, f.Scalar<UC>(), h); }},
    {"EnableTestFreq", 0x60, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         return EnableTestFreq(a, f.Scalar<UI>(p.U32()), p.Byte(), h);
     }},
    {"GetADValue", 0x61, 2,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         // The input byte is passed by value; the answer goes to a 2-byte output, the row's reply
         // size.
         return GetADValue(a, p.Byte(), f.Scalar<US>(), h);
     }},
    {"SetAValue", 0x62, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         return SetAValue(a, p.Byte(), f.Scalar<UI>(p.U32()), f.Scalar<UI>(p.U32()), h);
     }},
    {"AutoTable", 0x63, 0, [](FuzzInput&, Fence&, UC* a, int h) { return AutoTable(a, h); }},
    {"AutoOffset", 0x64, 0, [](FuzzInput&, Fence&, UC* a, int h) { return AutoOffset(a, h); }},
    {"GetAdjustPara", 0x65, 148,
     [](FuzzInput&, Fence& f, UC* a, int h) { return GetAdjustPara(a, f.Bytes(148), h); }},
    {"SetCheckAnt", 0x66, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) { return SetCheckAnt(a, p.Byte(), h); }},
    {"GetCheckPWR", 0x67, 4,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         // Two 2-byte outputs share the 4-byte reply.
         return GetCheckPWR(a, f.Scalar<US>(), f.Scalar<US>(), h);
     }},
    {"SetDCOffset", 0x6C, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) { return SetDCOffset(a, f.Scalar<US>(p.U16()), h); }},
    {"SetQS", 0x81, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) { return SetQS(a, p.Byte(), p.Byte(), h); }},
    {"GetQS", 0x82, 2,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         return GetQS(a, f.Scalar<UC>(), f.Scalar<UC>(), h);
     }},
    {"SetFlashRom", 0x84, 0, [](FuzzInput&, Fence&, UC* a, int h) { return SetFlashRom(a, h); }},
    {"SetSeriaNo", 0x4B, 0,
     [](FuzzInput& p, Fence& f, UC* a, int h) { return SetSeriaNo(a, f.Scalar<UI>(p.U32()), h); }},
    {"GetSeriaNo", 0x4C, 4,
     [](FuzzInput&, Fence& f, UC* a, int h) { return GetSeriaNo(a, f.Scalar<UI>(), h); }},
    {"GetModuleVersion", 0x83, 2,
     [](FuzzInput&, Fence& f, UC* a, int h) { return GetModuleVersion(a, f.Scalar<US>(), h); }},
    {"SetCommType", 0x6A, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) { return SetCommType(a, p.Byte(), h); }},
    {"SetWorkTime", 0x60, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) { return SetWorkTime(a, p.Byte(), p.Byte(), h); }},
    {"GetWorkTime", 0x61, 2,
     [](FuzzInput&, Fence& f, UC* a, int h) {
         return GetWorkTime(a, f.Scalar<UC>(), f.Scalar<UC>(), h);
     }},
    {"SetCustomFunction", 0xA0, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) { return SetCustomFunction(a, p.Byte(), h); }},
    {"GetCustomFunction", 0xA1, 1,
     [](FuzzInput&, Fence& f, UC* a, int h) { return GetCustomFunction(a, f.Scalar<UC>(), h); }},
    {"ChangeATMode", 0x4D, 0,
     [](FuzzInput& p, Fence&, UC* a, int h) { return ChangeATMode(a, p.Byte(), h); }},
    // The payload is read for exactly `length` bytes; the answer buffer holds 250, filled
    // up to the length reported.
    {"TransparentCMD", 0x4E, 8,
     [](FuzzInput& p, Fence& f, UC* a, int h) {
         const UC leading = p.Byte();
         // Drawn before the call because it is both an argument and the payload's size. 0 gives an
         // empty payload, 255 the longest.
         const UC length = p.Byte();
         UC* answer = f.Bytes(250);
         // Starts at 0, so if the call returns without setting it, the check below expects all 250
         // bytes of the answer to be untouched.
         UC* answer_length = f.Scalar<UC>(0);
         const int result =
             TransparentCMD(a, leading, length, f.Input(p, length), answer_length, answer, h);
         // A one-byte length can reach 255, more than the block holds, hence the clamp: a length
         // of 8 has bytes 8 to 249 checked, and 252 is cut to 250, which leaves none. The explicit
         // type is needed because std::min cannot deduce one from an unsigned char and an int.
         Fence::ExpectFillFrom(answer, std::min<std::size_t>(*answer_length, 250), 250);
         // Returned only after the fill check, so the buffer is examined whatever result the call
         // gave, a refusal included.
         return result;
     }},
};

}  // namespace
}  // namespace velmora::fuzz
