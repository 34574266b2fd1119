#include "connection/baud_rate.h"
#include "connection/commands.h"

#include <iterator>

#include <velmora.h>

#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/exchange_context.h"
#include "link/link_table.h"
#include "link/serial_link.h"
#include "link/transaction.h"

using namespace velmora::link;

namespace velmora::connection {
namespace {

constexpr std::uint8_t kRefusedIndexes[] = {3, 4};

// The reader is told before the host looks at the index, so reCmd is not compared and the
// Status does not stop the port from following.
constexpr Command kSetBaudRate{.code = 0x28,
                               .checks = Checks::CrcOnly,
                               .status = StatusRule::Any,
                               .addressBack = AddressBack::Never};

}  // namespace

std::uint32_t BaudChangeRate(std::uint8_t baud_index) noexcept {
    static constexpr std::uint32_t kRates[] = {9600, 19200, 38400, 0, 0, 57600, 115200};
    return baud_index < std::size(kRates) ? kRates[baud_index] : 0;
}

int FollowBaudChange(const ExchangeContext& context, std::uint8_t baud_index,
                     std::uint8_t status) noexcept {
    // A reader of the reader API switches its own link after the answer (reader/).
    if (!context.tableLink || context.link.kind != LinkKind::Serial) return status;
    const int handle = context.link.handle;
    for (const std::uint8_t refused : kRefusedIndexes) {
        if (baud_index == refused) return kParameterError;
    }
    const int configured = ConfigureSerialPort(handle, BaudChangeRate(baud_index),
                                               kBaudChangeTimeouts, os::Purge::ClearOnly);
    return configured == kOk ? status : configured;
}

}  // namespace velmora::connection

int velmora::commands::SetBaudRate(unsigned char* address, unsigned char baud_index,
                                   const ExchangeContext& context) {
    return Transact(velmora::connection::kSetBaudRate, address, context, Request{}.Byte(baud_index),
                    [&](const Reply& reply) -> int {
                        return velmora::connection::FollowBaudChange(context, baud_index,
                                                                     reply.Status());
                    });
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int SetBaudRate(unsigned char* address, unsigned char baud_index, int handle) {
    return OnTableLink<velmora::commands::SetBaudRate>(handle, address, baud_index);
}
