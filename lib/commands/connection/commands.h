// The connection commands on an exchange context: the C interface's functions of the same
// names run them on the link table's context under the process-wide lock, the reader API
// on its reader's context.
#pragma once

#include "link/exchange_context.h"

namespace velmora::commands {

int SetBaudRate(unsigned char* address, unsigned char baud_index,
                const link::ExchangeContext& context);
int GetReaderInformation(unsigned char* address, unsigned short* version, unsigned char* data2,
                         unsigned char* data3, unsigned char* data4, unsigned char* data5,
                         unsigned char* data6, unsigned char* scan_time, unsigned char* data8,
                         unsigned char* data9, unsigned char* data10, unsigned char* data11,
                         const link::ExchangeContext& context);

}  // namespace velmora::commands
