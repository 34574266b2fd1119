// Identification and the open functions that identify the reader (serial, TCP, USB); each
// first closes the link the input opened, and answers on its own transport only.
#include <velmora.h>

#include "fuzz/command_table.h"

namespace velmora::fuzz {
namespace {

const RegisterCommands kConnection{
    {"GetReaderInformation", 0x21, 12,
     [](FuzzInput&, Fence& f, unsigned char* a, int h) {
         return GetReaderInformation(
             a, f.Scalar<unsigned short>(), f.Scalar<unsigned char>(), f.Scalar<unsigned char>(),
             f.Scalar<unsigned char>(), f.Scalar<unsigned char>(), f.Scalar<unsigned char>(),
             f.Scalar<unsigned char>(), f.Scalar<unsigned char>(), f.Scalar<unsigned char>(),
             f.Scalar<unsigned char>(), f.Scalar<unsigned char>(), h);
     }},
    {"OpenComPort", 0x21, 12,
     [](FuzzInput& p, Fence& f, unsigned char* a, int h) {
         CloseSpecComPort(h);
         return OpenComPort(h, a, p.Byte(), f.Scalar<int>());
     }},
    {"AutoOpenComPort", 0x21, 12,
     [](FuzzInput& p, Fence& f, unsigned char* a, int h) {
         CloseSpecComPort(h);
         return AutoOpenComPort(f.Scalar<int>(), a, p.Byte(), f.Scalar<int>());
     }},
    {"OpenNetPort", 0x21, 12,
     [](FuzzInput&, Fence& f, unsigned char* a, int) {
         CloseNetPort(FuzzLink::kTcpPort);
         return OpenNetPort(FuzzLink::kTcpPort, "10.0.0.7", a, f.Scalar<int>());
     }},
    {"OpenUSBPort", 0x21, 12,
     [](FuzzInput&, Fence& f, unsigned char* a, int) {
         CloseUSBPort(FuzzLink::kUsbHandle);
         return OpenUSBPort(a, f.Scalar<int>());
     }},
};

}  // namespace
}  // namespace velmora::fuzz
