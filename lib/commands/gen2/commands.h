// The gen2 commands on an exchange context: the C interface's functions of the same
// names run them on the link table's context under the process-wide lock, the reader API
// on its reader's context.
#pragma once

#include "link/exchange_context.h"

namespace velmora::commands {

int GetMonza4QTWorkParamter_G2(unsigned char* address, const unsigned char* epc,
                               unsigned char epc_words, const unsigned char* password,
                               unsigned char mask_bank, const unsigned char* mask_address,
                               unsigned char mask_bits, const unsigned char* mask_bytes,
                               unsigned char* work_parameter, unsigned int* error_code,
                               const link::ExchangeContext& context);
int SetMonza4QTWorkParamter_G2(unsigned char* address, const unsigned char* epc,
                               unsigned char epc_words, unsigned char work_parameter,
                               const unsigned char* password, unsigned char mask_bank,
                               const unsigned char* mask_address, unsigned char mask_bits,
                               const unsigned char* mask_bytes, unsigned int* error_code,
                               const link::ExchangeContext& context);
int SetTagCustomFunction(unsigned char* address, unsigned char* custom_function,
                         const link::ExchangeContext& context);
int Inventory_G2(unsigned char* address, unsigned char lead_byte1, unsigned char lead_byte2,
                 unsigned char mask_bank, const unsigned char* mask_address,
                 unsigned char mask_bits, const unsigned char* mask_bytes, unsigned char mask_flag,
                 unsigned char pair_byte1, unsigned char pair_byte2, unsigned char pair_flag,
                 unsigned char triple_byte1, unsigned char triple_byte2, unsigned char triple_byte3,
                 unsigned char triple_flag, unsigned char* tag_data, unsigned char* frame_byte,
                 unsigned int* tag_data_length, unsigned int* tag_count,
                 const link::ExchangeContext& context);
int Fast_EPC_Inventory_G2(unsigned char* address, unsigned char data0, unsigned char data1,
                          unsigned char data2, unsigned char data4, unsigned char* frame_byte,
                          unsigned char* tag_data, unsigned int* tag_data_length,
                          unsigned int* tag_count, const link::ExchangeContext& context);
int SingleTagInventory_G2(unsigned char* address, unsigned char* tag_data, void* /*reserved*/,
                          unsigned int* tag_count, const link::ExchangeContext& context);
int ReadData_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                unsigned char bank, unsigned char word_address, unsigned char word_count,
                const unsigned char* password, unsigned char mask_bank,
                const unsigned char* mask_address, unsigned char mask_bits,
                const unsigned char* mask_bytes, unsigned char* read_data, unsigned int* error_code,
                const link::ExchangeContext& context);
int ExtReadData_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                   unsigned char bank, const unsigned char* word_address, unsigned char word_count,
                   const unsigned char* password, unsigned char mask_bank,
                   const unsigned char* mask_address, unsigned char mask_bits,
                   const unsigned char* mask_bytes, unsigned char* read_data,
                   unsigned int* error_code, const link::ExchangeContext& context);
int BlockErase_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                  unsigned char bank, unsigned char word_address, unsigned char word_count,
                  const unsigned char* password, unsigned char mask_bank,
                  const unsigned char* mask_address, unsigned char mask_bits,
                  const unsigned char* mask_bytes, unsigned int* error_code,
                  const link::ExchangeContext& context);
int WriteData_G2(unsigned char* address, const unsigned char* epc, unsigned char word_count,
                 unsigned char epc_words, unsigned char bank, unsigned char word_address,
                 const unsigned char* write_data, const unsigned char* password,
                 unsigned char mask_bank, const unsigned char* mask_address,
                 unsigned char mask_bits, const unsigned char* mask_bytes, unsigned int* error_code,
                 const link::ExchangeContext& context);
int BlockWrite_G2(unsigned char* address, const unsigned char* epc, unsigned char word_count,
                  unsigned char epc_words, unsigned char bank, unsigned char word_address,
                  const unsigned char* write_data, const unsigned char* password,
                  unsigned char mask_bank, const unsigned char* mask_address,
                  unsigned char mask_bits, const unsigned char* mask_bytes,
                  unsigned int* error_code, const link::ExchangeContext& context);
int ExtWriteData_G2(unsigned char* address, const unsigned char* epc, unsigned char word_count,
                    unsigned char epc_words, unsigned char bank, const unsigned char* word_address,
                    const unsigned char* write_data, const unsigned char* password,
                    unsigned char mask_bank, const unsigned char* mask_address,
                    unsigned char mask_bits, const unsigned char* mask_bytes,
                    unsigned int* error_code, const link::ExchangeContext& context);
int WriteEPC_G2(unsigned char* address, const unsigned char* password, const unsigned char* new_epc,
                unsigned char epc_words, unsigned int* error_code,
                const link::ExchangeContext& context);
int KillTag_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
               const unsigned char* kill_password, unsigned char mask_bank,
               const unsigned char* mask_address, unsigned char mask_bits,
               const unsigned char* mask_bytes, unsigned int* error_code,
               const link::ExchangeContext& context);
int Lock_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
            unsigned char lock_byte1, unsigned char lock_byte2, const unsigned char* password,
            unsigned char mask_bank, const unsigned char* mask_address, unsigned char mask_bits,
            const unsigned char* mask_bytes, unsigned int* error_code,
            const link::ExchangeContext& context);
int BlockLock_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                 const unsigned char* password, unsigned char block_lock_byte,
                 unsigned char mask_bank, const unsigned char* mask_address,
                 unsigned char mask_bits, const unsigned char* mask_bytes, unsigned int* error_code,
                 const link::ExchangeContext& context);
int SetPrivacyByEPC_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                       const unsigned char* password, unsigned char mask_bank,
                       const unsigned char* mask_address, unsigned char mask_bits,
                       const unsigned char* mask_bytes, unsigned int* error_code,
                       const link::ExchangeContext& context);
int SetPrivacyWithoutEPC_G2(unsigned char* address, const unsigned char* password,
                            unsigned int* error_code, const link::ExchangeContext& context);
int ResetPrivacy_G2(unsigned char* address, const unsigned char* password, unsigned int* error_code,
                    const link::ExchangeContext& context);
int CheckPrivacy_G2(unsigned char* address, unsigned char* privacy_state, unsigned int* error_code,
                    const link::ExchangeContext& context);
int EASConfigure_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                    const unsigned char* password, unsigned char eas_byte, unsigned char mask_bank,
                    const unsigned char* mask_address, unsigned char mask_bits,
                    const unsigned char* mask_bytes, unsigned int* error_code,
                    const link::ExchangeContext& context);
int EASAlarm_G2(unsigned char* address, unsigned int* error_code,
                const link::ExchangeContext& context);
int InventoryBuffer_G2(unsigned char* address, unsigned char lead_byte1, unsigned char lead_byte2,
                       unsigned char mask_bank, const unsigned char* mask_address,
                       unsigned char mask_bits, const unsigned char* mask_bytes,
                       unsigned char mask_flag, unsigned char pair_byte1, unsigned char pair_byte2,
                       unsigned char pair_flag, unsigned char triple_byte1,
                       unsigned char triple_byte2, unsigned char triple_byte3,
                       unsigned char triple_flag, unsigned int* first_count,
                       unsigned int* second_count, const link::ExchangeContext& context);
int ReadBuffer_G2(unsigned char* address, unsigned int* tag_data_length, unsigned int* tag_count,
                  unsigned char* tag_data, const link::ExchangeContext& context);
int GetBufferCnt_G2(unsigned char* address, unsigned int* count,
                    const link::ExchangeContext& context);
int ClearBuffer_G2(unsigned char* address, const link::ExchangeContext& context);
int SetSaveLen(unsigned char* address, unsigned char save_length,
               const link::ExchangeContext& context);
int GetSaveLen(unsigned char* address, unsigned char* save_length,
               const link::ExchangeContext& context);
int GetTagBufferInfo(unsigned char* address, unsigned char* buffer, int* count,
                     const link::ExchangeContext& context);
int ClearTagBuffer(unsigned char* address, const link::ExchangeContext& context);

}  // namespace velmora::commands
