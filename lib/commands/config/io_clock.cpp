// Relay, GPIO, the real-time clock and the delay value. None writes the answer's Adr
// back; the getters fill their outputs on Status 0 only.
#include <velmora.h>

#include "config/commands.h"
#include "link/api_lock.h"
#include "link/byte_exchanges.h"
#include "link/entry_point.h"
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

int velmora::commands::SetRelay(unsigned char* address, unsigned char relay,
                                const ExchangeContext& context) {
    return Transact(kSetRelay, address, context, Request{}.Byte(relay));
}

int velmora::commands::SetGPIO(unsigned char* address, unsigned char gpio,
                               const ExchangeContext& context) {
    return Transact(kSetGpio, address, context, Request{}.Byte(gpio));
}

int velmora::commands::GetGPIOStatus(unsigned char* address, unsigned char* gpio_status,
                                     const ExchangeContext& context) {
    return ReadByte(kGetGpioStatus, address, gpio_status, context);
}

int velmora::commands::SetReal_timeClock(unsigned char* address, unsigned char* clock,
                                         const ExchangeContext& context) {
    if (AnyNull(address, clock)) return kParameterError;
    return Transact(kSetClock, address, context, Request{}.Bytes(clock, kClockBytes));
}

int velmora::commands::GetTime(unsigned char* address, unsigned char* clock,
                               const ExchangeContext& context) {
    if (AnyNull(address, clock)) return kParameterError;
    return Transact(kGetTime, address, context, Request{},
                    [&](const Reply& reply) { reply.CopyData(0, kClockBytes, clock); });
}

int velmora::commands::SetRevDelay(unsigned char* address, unsigned char delay,
                                   const ExchangeContext& context) {
    return Transact(kSetRevDelay, address, context, Request{}.Byte(delay));
}

int velmora::commands::GetRevDelay(unsigned char* address, unsigned char* delay,
                                   const ExchangeContext& context) {
    return ReadByte(kGetRevDelay, address, delay, context);
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int SetRelay(unsigned char* address, unsigned char relay, int handle) {
    return OnTableLink<velmora::commands::SetRelay>(handle, address, relay);
}

int SetGPIO(unsigned char* address, unsigned char gpio, int handle) {
    return OnTableLink<velmora::commands::SetGPIO>(handle, address, gpio);
}

int GetGPIOStatus(unsigned char* address, unsigned char* gpio_status, int handle) {
    return OnTableLink<velmora::commands::GetGPIOStatus>(handle, address, gpio_status);
}

int SetReal_timeClock(unsigned char* address, unsigned char* clock, int handle) {
    return OnTableLink<velmora::commands::SetReal_timeClock>(handle, address, clock);
}

int GetTime(unsigned char* address, unsigned char* clock, int handle) {
    return OnTableLink<velmora::commands::GetTime>(handle, address, clock);
}

int SetRevDelay(unsigned char* address, unsigned char delay, int handle) {
    return OnTableLink<velmora::commands::SetRevDelay>(handle, address, delay);
}

int GetRevDelay(unsigned char* address, unsigned char* delay, int handle) {
    return OnTableLink<velmora::commands::GetRevDelay>(handle, address, delay);
}
