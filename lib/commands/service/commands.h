// The service commands on an exchange context: the C interface's functions of the same
// names run them on the link table's context under the process-wide lock, the reader API
// on its reader's context.
#pragma once

#include "link/exchange_context.h"

namespace velmora::commands {

int ChangeATMode(unsigned char* address, unsigned char mode, const link::ExchangeContext& context);
int TransparentCMD(unsigned char* address, unsigned char leading, unsigned char length,
                   unsigned char* payload, unsigned char* answer_length, unsigned char* answer,
                   const link::ExchangeContext& context);
int AutoTable(unsigned char* address, const link::ExchangeContext& context);
int AutoOffset(unsigned char* address, const link::ExchangeContext& context);
int SetDAC(unsigned char* address, unsigned char value, const link::ExchangeContext& context);
int GetDAC(unsigned char* address, unsigned char* value, const link::ExchangeContext& context);
int CheckPowerParameter(unsigned char* address, unsigned char* result,
                        const link::ExchangeContext& context);
int SolidifyDACandPowerlist(unsigned char* address, unsigned char* table, unsigned char* result,
                            const link::ExchangeContext& context);
int GetStartInformation(unsigned char* address, unsigned char* info0, unsigned char* info1,
                        unsigned char* info2, unsigned char* info3, unsigned char* info4,
                        unsigned char* info5, unsigned char* info6, unsigned char* info7,
                        unsigned char* info8, const link::ExchangeContext& context);
int RfOutput(unsigned char* address, unsigned char setting, const link::ExchangeContext& context);
int DeleteRfOutput(unsigned char* address, unsigned char* result,
                   const link::ExchangeContext& context);
int SetSeriaNo(unsigned char* address, unsigned int* serial_number,
               const link::ExchangeContext& context);
int GetSeriaNo(unsigned char* address, unsigned int* serial_number,
               const link::ExchangeContext& context);
int GetModuleVersion(unsigned char* address, unsigned short* version,
                     const link::ExchangeContext& context);
int SetCommType(unsigned char* address, unsigned char type, const link::ExchangeContext& context);
int SetWorkTime(unsigned char* address, unsigned char first, unsigned char second,
                const link::ExchangeContext& context);
int GetWorkTime(unsigned char* address, unsigned char* first, unsigned char* second,
                const link::ExchangeContext& context);
int SetCustomFunction(unsigned char* address, unsigned char setting,
                      const link::ExchangeContext& context);
int GetCustomFunction(unsigned char* address, unsigned char* setting,
                      const link::ExchangeContext& context);
int InSelfTestMode(unsigned char* address, int mode, const link::ExchangeContext& context);
int EnableTestFreq(unsigned char* address, unsigned int* first, unsigned char second,
                   const link::ExchangeContext& context);
int GetADValue(unsigned char* address, unsigned char selector, unsigned short* value,
               const link::ExchangeContext& context);
int SetAValue(unsigned char* address, unsigned char selector, unsigned int* first,
              unsigned int* second, const link::ExchangeContext& context);
int GetAdjustPara(unsigned char* address, unsigned char* block,
                  const link::ExchangeContext& context);
int SetCheckAnt(unsigned char* address, unsigned char setting,
                const link::ExchangeContext& context);
int GetCheckPWR(unsigned char* address, unsigned short* first, unsigned short* second,
                const link::ExchangeContext& context);
int SetDCOffset(unsigned char* address, unsigned short* offset,
                const link::ExchangeContext& context);
int SetQS(unsigned char* address, unsigned char first, unsigned char second,
          const link::ExchangeContext& context);
int GetQS(unsigned char* address, unsigned char* first, unsigned char* second,
          const link::ExchangeContext& context);
int SetFlashRom(unsigned char* address, const link::ExchangeContext& context);

}  // namespace velmora::commands
