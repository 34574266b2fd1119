// The config commands on an exchange context: the C interface's functions of the same
// names run them on the link table's context under the process-wide lock, the reader API
// on its reader's context.
#pragma once

#include "link/exchange_context.h"

namespace velmora::commands {

int ReadActiveModeData(unsigned char* buffer, int* count, const link::ExchangeContext& context);
int SetRegion(unsigned char* address, unsigned char region_byte0, unsigned char region_byte1,
              const link::ExchangeContext& context);
int SetAddress(unsigned char* address, unsigned char new_address,
               const link::ExchangeContext& context);
int SetInventoryScanTime(unsigned char* address, unsigned char scan_time,
                         const link::ExchangeContext& context);
int SetRfPower(unsigned char* address, unsigned char power, const link::ExchangeContext& context);
int BuzzerAndLEDControl(unsigned char* address, unsigned char value1, unsigned char value2,
                        unsigned char value3, const link::ExchangeContext& context);
int SetAntennaMultiplexing(unsigned char* address, unsigned char antennas,
                           const link::ExchangeContext& context);
int SetBeepNotification(unsigned char* address, unsigned char beep,
                        const link::ExchangeContext& context);
int SetRelay(unsigned char* address, unsigned char relay, const link::ExchangeContext& context);
int SetGPIO(unsigned char* address, unsigned char gpio, const link::ExchangeContext& context);
int GetGPIOStatus(unsigned char* address, unsigned char* gpio_status,
                  const link::ExchangeContext& context);
int SetReal_timeClock(unsigned char* address, unsigned char* clock,
                      const link::ExchangeContext& context);
int GetTime(unsigned char* address, unsigned char* clock, const link::ExchangeContext& context);
int SetRevDelay(unsigned char* address, unsigned char delay, const link::ExchangeContext& context);
int GetRevDelay(unsigned char* address, unsigned char* delay, const link::ExchangeContext& context);
int GetSystemParameter(unsigned char* address, unsigned char* field0, unsigned char* field1,
                       unsigned char* field2, unsigned char* field3, unsigned char* field4,
                       unsigned char* field5, unsigned char* mask_bank,
                       unsigned short* mask_address, unsigned char* mask_bits, unsigned char* mask,
                       unsigned char* field42, unsigned char* field43, unsigned char* field44,
                       const link::ExchangeContext& context);
int SetWorkMode(unsigned char* address, unsigned char work_mode,
                const link::ExchangeContext& context);
int SetEASSensitivity(unsigned char* address, unsigned char sensitivity,
                      const link::ExchangeContext& context);
int SetTriggerTime(unsigned char* address, unsigned char trigger_time,
                   const link::ExchangeContext& context);
int SetMask(unsigned char* address, unsigned char mask_bank, unsigned char* mask_address,
            unsigned char mask_bits, unsigned char* mask, const link::ExchangeContext& context);
int SetResponsePamametersofAuto_runningMode(unsigned char* address, unsigned char value1,
                                            unsigned char value2,
                                            const link::ExchangeContext& context);
int SetInventoryInterval(unsigned char* address, unsigned char interval,
                         const link::ExchangeContext& context);
int SelectTagType(unsigned char* address, unsigned char tag_type,
                  const link::ExchangeContext& context);
int SetTIDParameter(unsigned char* address, unsigned char value1, unsigned char value2,
                    const link::ExchangeContext& context);
int SetNotificationPulseOutput(unsigned char* address, unsigned char pulse_output,
                               const link::ExchangeContext& context);

}  // namespace velmora::commands
