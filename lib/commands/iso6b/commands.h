// The iso6b commands on an exchange context: the C interface's functions of the same
// names run them on the link table's context under the process-wide lock, the reader API
// on its reader's context.
#pragma once

#include "link/exchange_context.h"

namespace velmora::commands {

int InventorySingle_6B(unsigned char* address, unsigned char* frame_byte, unsigned char* tag_record,
                       const link::ExchangeContext& context);
int InventoryMultiple_6B(unsigned char* address, unsigned char condition,
                         unsigned char start_address, unsigned char byte_mask,
                         unsigned char* compare_data, unsigned char* frame_byte,
                         unsigned char* uid_list, unsigned int* tag_count,
                         const link::ExchangeContext& context);
int ReadData_6B(unsigned char* address, unsigned char* uid, unsigned char start_address,
                unsigned char byte_count, unsigned char* data, int* error_code,
                const link::ExchangeContext& context);
int WriteData_6B(unsigned char* address, unsigned char* uid, unsigned char start_address,
                 unsigned char* data, unsigned char data_length, unsigned char* written_length,
                 int* error_code, const link::ExchangeContext& context);
int Lock_6B(unsigned char* address, unsigned char* uid, unsigned char lock_address, int* error_code,
            const link::ExchangeContext& context);
int CheckLock_6B(unsigned char* address, unsigned char* uid, unsigned char lock_address,
                 unsigned char* lock_state, int* error_code, const link::ExchangeContext& context);

}  // namespace velmora::commands
