// Identification on demand, with every field of the reader's answer.
#include <velmora.h>

#include "connection/commands.h"
#include "connection/identify.h"
#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/transaction.h"

using namespace velmora::link;

int velmora::commands::GetReaderInformation(unsigned char* address, unsigned short* version,
                                            unsigned char* data2, unsigned char* data3,
                                            unsigned char* data4, unsigned char* data5,
                                            unsigned char* data6, unsigned char* scan_time,
                                            unsigned char* data8, unsigned char* data9,
                                            unsigned char* data10, unsigned char* data11,
                                            const ExchangeContext& context) {
    if (AnyNull(address, version, data2, data3, data4, data5, data6, scan_time, data8, data9,
                data10, data11)) {
        return kParameterError;
    }
    static constexpr Command kCommand{.code = velmora::connection::kGetReaderInformation,
                                      .scanTime = ScanTime::Untouched};
    return Transact(kCommand, address, context, Request{}, [&](const Reply& reply) {
        unsigned char* const bytes[] = {data2,     data3, data4, data5,  data6,
                                        scan_time, data8, data9, data10, data11};
        reply.CopyData(0, 2, reinterpret_cast<std::uint8_t*>(version));
        for (std::size_t i = 0; i < 10; ++i)
            *bytes[i] = reply.Data(2 + i);
        context.exchange->scanTime = reply.Data(velmora::connection::kScanTimeData);
    });
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int GetReaderInformation(unsigned char* address, unsigned short* version, unsigned char* data2,
                         unsigned char* data3, unsigned char* data4, unsigned char* data5,
                         unsigned char* data6, unsigned char* scan_time, unsigned char* data8,
                         unsigned char* data9, unsigned char* data10, unsigned char* data11,
                         int handle) {
    return OnTableLink<velmora::commands::GetReaderInformation>(
        handle, address, version, data2, data3, data4, data5, data6, scan_time, data8, data9,
        data10, data11);
}
