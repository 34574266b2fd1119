// The gen2 commands on an exchange context: the C interface's functions of the same
// names run them on the link table's context under the process-wide lock, the reader API
// on its reader's context.
#pragma once

#include "link/exchange_context.h"

namespace velmora::commands {

int GetMonza4QTWorkParamter_G2(unsigned char* address, const unsigned char* epc,
                               unsigned char epcWords, const unsigned char* password,
                               unsigned char maskBank, const unsigned char* maskAddress,
                               unsigned char maskBits, const unsigned char* maskBytes,
                               unsigned char* workParameter, unsigned int* errorCode,
                               const link::ExchangeContext& context);
int SetMonza4QTWorkParamter_G2(unsigned char* address, const unsigned char* epc,
                               unsigned char epcWords, unsigned char workParameter,
                               const unsigned char* password, unsigned char maskBank,
                               const unsigned char* maskAddress, unsigned char maskBits,
                               const unsigned char* maskBytes, unsigned int* errorCode,
                               const link::ExchangeContext& context);
int SetTagCustomFunction(unsigned char* address, unsigned char* customFunction,
                         const link::ExchangeContext& context);
int Inventory_G2(unsigned char* address, unsigned char leadByte1, unsigned char leadByte2,
                 unsigned char maskBank, const unsigned char* maskAddress, unsigned char maskBits,
                 const unsigned char* maskBytes, unsigned char maskFlag, unsigned char pairByte1,
                 unsigned char pairByte2, unsigned char pairFlag, unsigned char tripleByte1,
                 unsigned char tripleByte2, unsigned char tripleByte3, unsigned char tripleFlag,
                 unsigned char* tagData, unsigned char* frameByte, unsigned int* tagDataLength,
                 unsigned int* tagCount, const link::ExchangeContext& context);
int Fast_EPC_Inventory_G2(unsigned char* address, unsigned char data0, unsigned char data1,
                          unsigned char data2, unsigned char data4, unsigned char* frameByte,
                          unsigned char* tagData, unsigned int* tagDataLength,
                          unsigned int* tagCount, const link::ExchangeContext& context);
int SingleTagInventory_G2(unsigned char* address, unsigned char* tagData, void* /*reserved*/,
                          unsigned int* tagCount, const link::ExchangeContext& context);
int ReadData_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                unsigned char bank, unsigned char wordAddress, unsigned char wordCount,
                const unsigned char* password, unsigned char maskBank,
                const unsigned char* maskAddress, unsigned char maskBits,
                const unsigned char* maskBytes, unsigned char* readData, unsigned int* errorCode,
                const link::ExchangeContext& context);
int ExtReadData_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                   unsigned char bank, const unsigned char* wordAddress, unsigned char wordCount,
                   const unsigned char* password, unsigned char maskBank,
                   const unsigned char* maskAddress, unsigned char maskBits,
                   const unsigned char* maskBytes, unsigned char* readData, unsigned int* errorCode,
                   const link::ExchangeContext& context);
int BlockErase_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                  unsigned char bank, unsigned char wordAddress, unsigned char wordCount,
                  const unsigned char* password, unsigned char maskBank,
                  const unsigned char* maskAddress, unsigned char maskBits,
                  const unsigned char* maskBytes, unsigned int* errorCode,
                  const link::ExchangeContext& context);
int WriteData_G2(unsigned char* address, const unsigned char* epc, unsigned char wordCount,
                 unsigned char epcWords, unsigned char bank, unsigned char wordAddress,
                 const unsigned char* writeData, const unsigned char* password,
                 unsigned char maskBank, const unsigned char* maskAddress, unsigned char maskBits,
                 const unsigned char* maskBytes, unsigned int* errorCode,
                 const link::ExchangeContext& context);
int BlockWrite_G2(unsigned char* address, const unsigned char* epc, unsigned char wordCount,
                  unsigned char epcWords, unsigned char bank, unsigned char wordAddress,
                  const unsigned char* writeData, const unsigned char* password,
                  unsigned char maskBank, const unsigned char* maskAddress, unsigned char maskBits,
                  const unsigned char* maskBytes, unsigned int* errorCode,
                  const link::ExchangeContext& context);
int ExtWriteData_G2(unsigned char* address, const unsigned char* epc, unsigned char wordCount,
                    unsigned char epcWords, unsigned char bank, const unsigned char* wordAddress,
                    const unsigned char* writeData, const unsigned char* password,
                    unsigned char maskBank, const unsigned char* maskAddress,
                    unsigned char maskBits, const unsigned char* maskBytes, unsigned int* errorCode,
                    const link::ExchangeContext& context);
int WriteEPC_G2(unsigned char* address, const unsigned char* password, const unsigned char* newEpc,
                unsigned char epcWords, unsigned int* errorCode,
                const link::ExchangeContext& context);
int KillTag_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
               const unsigned char* killPassword, unsigned char maskBank,
               const unsigned char* maskAddress, unsigned char maskBits,
               const unsigned char* maskBytes, unsigned int* errorCode,
               const link::ExchangeContext& context);
int Lock_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
            unsigned char lockByte1, unsigned char lockByte2, const unsigned char* password,
            unsigned char maskBank, const unsigned char* maskAddress, unsigned char maskBits,
            const unsigned char* maskBytes, unsigned int* errorCode,
            const link::ExchangeContext& context);
int BlockLock_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                 const unsigned char* password, unsigned char blockLockByte, unsigned char maskBank,
                 const unsigned char* maskAddress, unsigned char maskBits,
                 const unsigned char* maskBytes, unsigned int* errorCode,
                 const link::ExchangeContext& context);
int SetPrivacyByEPC_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                       const unsigned char* password, unsigned char maskBank,
                       const unsigned char* maskAddress, unsigned char maskBits,
                       const unsigned char* maskBytes, unsigned int* errorCode,
                       const link::ExchangeContext& context);
int SetPrivacyWithoutEPC_G2(unsigned char* address, const unsigned char* password,
                            unsigned int* errorCode, const link::ExchangeContext& context);
int ResetPrivacy_G2(unsigned char* address, const unsigned char* password, unsigned int* errorCode,
                    const link::ExchangeContext& context);
int CheckPrivacy_G2(unsigned char* address, unsigned char* privacyState, unsigned int* errorCode,
                    const link::ExchangeContext& context);
int EASConfigure_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                    const unsigned char* password, unsigned char easByte, unsigned char maskBank,
                    const unsigned char* maskAddress, unsigned char maskBits,
                    const unsigned char* maskBytes, unsigned int* errorCode,
                    const link::ExchangeContext& context);
int EASAlarm_G2(unsigned char* address, unsigned int* errorCode,
                const link::ExchangeContext& context);
int InventoryBuffer_G2(unsigned char* address, unsigned char leadByte1, unsigned char leadByte2,
                       unsigned char maskBank, const unsigned char* maskAddress,
                       unsigned char maskBits, const unsigned char* maskBytes,
                       unsigned char maskFlag, unsigned char pairByte1, unsigned char pairByte2,
                       unsigned char pairFlag, unsigned char tripleByte1, unsigned char tripleByte2,
                       unsigned char tripleByte3, unsigned char tripleFlag,
                       unsigned int* firstCount, unsigned int* secondCount,
                       const link::ExchangeContext& context);
int ReadBuffer_G2(unsigned char* address, unsigned int* tagDataLength, unsigned int* tagCount,
                  unsigned char* tagData, const link::ExchangeContext& context);
int GetBufferCnt_G2(unsigned char* address, unsigned int* count,
                    const link::ExchangeContext& context);
int ClearBuffer_G2(unsigned char* address, const link::ExchangeContext& context);
int SetSaveLen(unsigned char* address, unsigned char saveLength,
               const link::ExchangeContext& context);
int GetSaveLen(unsigned char* address, unsigned char* saveLength,
               const link::ExchangeContext& context);
int GetTagBufferInfo(unsigned char* address, unsigned char* buffer, int* count,
                     const link::ExchangeContext& context);
int ClearTagBuffer(unsigned char* address, const link::ExchangeContext& context);

}  // namespace velmora::commands
