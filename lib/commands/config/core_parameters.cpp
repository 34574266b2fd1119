// The reader's core parameters: region bytes, address, scan time, RF power, buzzer and LED,
// antenna multiplexing and beep notification. Each sends its value bytes unchanged; none
// reads answer Data. They differ in when the answer's Adr is written back.
#include <velmora.h>

#include "config/commands.h"
#include "config/set_region.h"
#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/transaction.h"

using namespace velmora::link;

namespace {

constexpr Command kSetRegion{.code = 0x22, .addressBack = AddressBack::AfterChecks};
constexpr Command kSetAddress{.code = 0x24, .addressBack = AddressBack::AfterChecks};
constexpr Command kSetScanTime{.code = 0x25, .addressBack = AddressBack::AfterChecks};
constexpr Command kSetRfPower{.code = 0x2F, .addressBack = AddressBack::OnSuccess};
constexpr Command kBuzzerAndLed{.code = 0x33, .addressBack = AddressBack::Never};
constexpr Command kSetAntennaMultiplexing{.code = 0x3F, .addressBack = AddressBack::Never};
constexpr Command kSetBeepNotification{.code = 0x40, .addressBack = AddressBack::Never};

}  // namespace

namespace velmora::config {

int SendRegionBytes(std::uint8_t* address, std::uint8_t region_byte0, std::uint8_t region_byte1,
                    const ExchangeContext& context) noexcept {
    return Transact(kSetRegion, address, context, Request{}.Byte(region_byte0).Byte(region_byte1));
}

}  // namespace velmora::config

int velmora::commands::SetRegion(unsigned char* address, unsigned char region_byte0,
                                 unsigned char region_byte1, const ExchangeContext& context) {
    return velmora::config::SendRegionBytes(address, region_byte0, region_byte1, context);
}

int velmora::commands::SetAddress(unsigned char* address, unsigned char new_address,
                                  const ExchangeContext& context) {
    return Transact(kSetAddress, address, context, Request{}.Byte(new_address));
}

int velmora::commands::SetInventoryScanTime(unsigned char* address, unsigned char scan_time,
                                            const ExchangeContext& context) {
    return Transact(kSetScanTime, address, context, Request{}.Byte(scan_time));
}

int velmora::commands::SetRfPower(unsigned char* address, unsigned char power,
                                  const ExchangeContext& context) {
    return Transact(kSetRfPower, address, context, Request{}.Byte(power));
}

int velmora::commands::BuzzerAndLEDControl(unsigned char* address, unsigned char value1,
                                           unsigned char value2, unsigned char value3,
                                           const ExchangeContext& context) {
    return Transact(kBuzzerAndLed, address, context,
                    Request{}.Byte(value1).Byte(value2).Byte(value3));
}

int velmora::commands::SetAntennaMultiplexing(unsigned char* address, unsigned char antennas,
                                              const ExchangeContext& context) {
    return Transact(kSetAntennaMultiplexing, address, context, Request{}.Byte(antennas));
}

int velmora::commands::SetBeepNotification(unsigned char* address, unsigned char beep,
                                           const ExchangeContext& context) {
    return Transact(kSetBeepNotification, address, context, Request{}.Byte(beep));
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int SetRegion(unsigned char* address, unsigned char region_byte0, unsigned char region_byte1,
              int handle) {
    return OnTableLink<velmora::commands::SetRegion>(handle, address, region_byte0, region_byte1);
}

int SetAddress(unsigned char* address, unsigned char new_address, int handle) {
    return OnTableLink<velmora::commands::SetAddress>(handle, address, new_address);
}

int SetInventoryScanTime(unsigned char* address, unsigned char scan_time, int handle) {
    return OnTableLink<velmora::commands::SetInventoryScanTime>(handle, address, scan_time);
}

int SetRfPower(unsigned char* address, unsigned char power, int handle) {
    return OnTableLink<velmora::commands::SetRfPower>(handle, address, power);
}

int BuzzerAndLEDControl(unsigned char* address, unsigned char value1, unsigned char value2,
                        unsigned char value3, int handle) {
    return OnTableLink<velmora::commands::BuzzerAndLEDControl>(handle, address, value1, value2,
                                                               value3);
}

int SetAntennaMultiplexing(unsigned char* address, unsigned char antennas, int handle) {
    return OnTableLink<velmora::commands::SetAntennaMultiplexing>(handle, address, antennas);
}

int SetBeepNotification(unsigned char* address, unsigned char beep, int handle) {
    return OnTableLink<velmora::commands::SetBeepNotification>(handle, address, beep);
}
