// Request bytes and unpack rules of the identity and module-setting commands.
#include <velmora.h>

#include "tests/lib/commands/service/service_table.h"

namespace velmora::testing {
namespace {
constexpr int kPort = kScriptedPort;
}  // namespace

std::vector<ServiceCase> IdentityCases() {
    using R = AddressRule;
    return {
        // The default guard "VM", then the serial number least significant byte first.
        {"SetSeriaNo",
         0x4B,
         {0x56, 0x4D, 0x02, 0x01, 0x00, 0x00},
         {},
         R::OnSuccess,
         [](unsigned char* a, Outputs&) {
             unsigned int serial = 258;
             return SetSeriaNo(a, &serial, kPort);
         }},
        {"GetSeriaNo",
         0x4C,
         {},
         {0x78, 0x56, 0x34, 0x12},
         R::OnSuccess,
         [](unsigned char* a, Outputs& o) { return GetSeriaNo(a, &o.serial, kPort); },
         [](Outputs& e) { e.serial = 0x12345678; }},
        {"GetModuleVersion",
         0x83,
         {},
         {0x10, 0x02},
         R::Never,
         [](unsigned char* a, Outputs& o) { return GetModuleVersion(a, &o.words[0], kPort); },
         [](Outputs& e) { e.words[0] = 0x0210; }},
        {"SetCommType",
         0x6A,
         {0x01},
         {},
         R::OnSuccess,
         [](unsigned char* a, Outputs&) { return SetCommType(a, 0x01, kPort); }},
        {"SetWorkTime",
         0x60,
         {0x00, 0x05, 0x07},
         {},
         R::OnSuccess,
         [](unsigned char* a, Outputs&) { return SetWorkTime(a, 5, 7, kPort); }},
        // Data[0] of the answer is skipped.
        {"GetWorkTime",
         0x61,
         {},
         {0xEE, 0x05, 0x07},
         R::OnSuccess,
         [](unsigned char* a, Outputs& o) {
             return GetWorkTime(a, &o.bytes[0], &o.bytes[1], kPort);
         },
         [](Outputs& e) { e.bytes[0] = 5, e.bytes[1] = 7; }},
        {"SetCustomFunction",
         0xA0,
         {0x03},
         {},
         R::AfterChecks,
         [](unsigned char* a, Outputs&) { return SetCustomFunction(a, 0x03, kPort); }},
        {"GetCustomFunction",
         0xA1,
         {},
         {0x42},
         R::AfterChecks,
         [](unsigned char* a, Outputs& o) { return GetCustomFunction(a, &o.bytes[0], kPort); },
         [](Outputs& e) { e.bytes[0] = 0x42; }},
    };
}

}  // namespace velmora::testing
