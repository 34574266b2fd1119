// Relay, GPIO, the real-time clock and the delay value. None writes the answer's Adr
// back; the getters fill their outputs on Status 0 only.
#include <velmora.h>

#include "link/api_lock.h"
#include "link/byte_exchanges.h"
#include "link/transaction.h"

using namespace velmora::link;

namespace {

constexpr std::size_t kClockBytes = 6;

constexpr Command kSetRelay{.code = 0x45, .addressBack = AddressBack::Never};
constexpr Command kSetGpio{.code = 0x46, .addressBack = AddressBack::Never};
constexpr Command kGetGpioStatus{.code = 0x47, .addressBack = AddressBack::Never};
constexpr Command kSetClock{.code = 0x41, .addressBack = AddressBack::Never};
constexpr Command kGetTime{.code = 0x42, .addressBack = AddressBack::Never};
constexpr Command kSetRevDelay{.code = 0x27, .addressBack = AddressBack::Never};
constexpr Command kGetRevDelay{.code = 0x31, .addressBack = AddressBack::Never};

}  // namespace

int SetRelay(unsigned char* address, unsigned char relay, int handle) {
    const ApiLock lock;
    return Transact(kSetRelay, address, handle, Request{}.Byte(relay));
}

int SetGPIO(unsigned char* address, unsigned char gpio, int handle) {
    const ApiLock lock;
    return Transact(kSetGpio, address, handle, Request{}.Byte(gpio));
}

int GetGPIOStatus(unsigned char* address, unsigned char* gpioStatus, int handle) {
    const ApiLock lock;
    return ReadByte(kGetGpioStatus, address, gpioStatus, handle);
}

int SetReal_timeClock(unsigned char* address, unsigned char* clock, int handle) {
    const ApiLock lock;
    if (AnyNull(address, clock)) return kParameterError;
    return Transact(kSetClock, address, handle, Request{}.Bytes(clock, kClockBytes));
}

int GetTime(unsigned char* address, unsigned char* clock, int handle) {
    const ApiLock lock;
    if (AnyNull(address, clock)) return kParameterError;
    return Transact(kGetTime, address, handle, Request{},
                    [&](const Reply& reply) { reply.CopyData(0, kClockBytes, clock); });
}

int SetRevDelay(unsigned char* address, unsigned char delay, int handle) {
    const ApiLock lock;
    return Transact(kSetRevDelay, address, handle, Request{}.Byte(delay));
}

int GetRevDelay(unsigned char* address, unsigned char* delay, int handle) {
    const ApiLock lock;
    return ReadByte(kGetRevDelay, address, delay, handle);
}
