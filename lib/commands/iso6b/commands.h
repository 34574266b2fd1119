// The iso6b commands on an exchange context: the C interface's functions of the same
// names run them on the link table's context under the process-wide lock, the reader API
// on its reader's context.
#pragma once

#include "link/exchange_context.h"

namespace velmora::commands {

int InventorySingle_6B(unsigned char* address, unsigned char* frameByte, unsigned char* tagRecord,
                       const link::ExchangeContext& context);
int InventoryMultiple_6B(unsigned char* address, unsigned char condition,
                         unsigned char startAddress, unsigned char byteMask,
                         unsigned char* compareData, unsigned char* frameByte,
                         unsigned char* uidList, unsigned int* tagCount,
                         const link::ExchangeContext& context);
int ReadData_6B(unsigned char* address, unsigned char* uid, unsigned char startAddress,
                unsigned char byteCount, unsigned char* data, int* errorCode,
                const link::ExchangeContext& context);
int WriteData_6B(unsigned char* address, unsigned char* uid, unsigned char startAddress,
                 unsigned char* data, unsigned char dataLength, unsigned char* writtenLength,
                 int* errorCode, const link::ExchangeContext& context);
int Lock_6B(unsigned char* address, unsigned char* uid, unsigned char lockAddress, int* errorCode,
            const link::ExchangeContext& context);
int CheckLock_6B(unsigned char* address, unsigned char* uid, unsigned char lockAddress,
                 unsigned char* lockState, int* errorCode, const link::ExchangeContext& context);

}  // namespace velmora::commands
