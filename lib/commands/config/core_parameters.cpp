// The reader's core parameters: region bytes, address, scan time, RF power, buzzer and LED,
// antenna multiplexing and beep notification. Each sends its value bytes unchanged; none
// reads answer Data. They differ in when the answer's Adr is written back.
#include <velmora.h>

#include "config/set_region.h"
#include "link/api_lock.h"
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

int SendRegionBytes(std::uint8_t* address, std::uint8_t regionByte0, std::uint8_t regionByte1,
                    int handle) noexcept {
    return Transact(kSetRegion, address, handle, Request{}.Byte(regionByte0).Byte(regionByte1));
}

}  // namespace velmora::config

int SetRegion(unsigned char* address, unsigned char regionByte0, unsigned char regionByte1,
              int handle) {
    const ApiLock lock;
    return velmora::config::SendRegionBytes(address, regionByte0, regionByte1, handle);
}

int SetAddress(unsigned char* address, unsigned char newAddress, int handle) {
    const ApiLock lock;
    return Transact(kSetAddress, address, handle, Request{}.Byte(newAddress));
}

int SetInventoryScanTime(unsigned char* address, unsigned char scanTime, int handle) {
    const ApiLock lock;
    return Transact(kSetScanTime, address, handle, Request{}.Byte(scanTime));
}

int SetRfPower(unsigned char* address, unsigned char power, int handle) {
    const ApiLock lock;
    return Transact(kSetRfPower, address, handle, Request{}.Byte(power));
}

int BuzzerAndLEDControl(unsigned char* address, unsigned char value1, unsigned char value2,
                        unsigned char value3, int handle) {
    const ApiLock lock;
    return Transact(kBuzzerAndLed, address, handle,
                    Request{}.Byte(value1).Byte(value2).Byte(value3));
}

int SetAntennaMultiplexing(unsigned char* address, unsigned char antennas, int handle) {
    const ApiLock lock;
    return Transact(kSetAntennaMultiplexing, address, handle, Request{}.Byte(antennas));
}

int SetBeepNotification(unsigned char* address, unsigned char beep, int handle) {
    const ApiLock lock;
    return Transact(kSetBeepNotification, address, handle, Request{}.Byte(beep));
}
