// Gen2 memory access: read, write, erase and block-write words of one tag's bank, with
// one-byte (Cmd 0x02, 0x03, 0x07, 0x10) or two-byte (Cmd 0x15, 0x16) word addresses, and
// writing a new EPC (Cmd 0x04).
#include <velmora.h>

#include <algorithm>

#include "gen2/commands.h"
#include "gen2/tag_target.h"
#include "link/api_lock.h"
#include "link/entry_point.h"
#include "link/transaction.h"

using namespace velmora::link;
using namespace velmora::gen2;

namespace {

constexpr std::size_t kWordBytes = 2;

// Every Data byte of the answer goes to the read buffer, but never more than the words
// asked for: a reader that answers with more cannot overrun a buffer sized for the
// request. A word count of 0 asks for the rest of the bank and takes every Data byte.
int ReadWords(const Command& command, unsigned char* address, const TagTarget& tag,
              unsigned char bank, const unsigned char* wordAddress, std::size_t wordAddressBytes,
              unsigned char wordCount, const unsigned char* password, unsigned char* readData,
              unsigned int* errorCode, const ExchangeContext& context) {
    if (AnyNull(readData, errorCode)) return kParameterError;
    Request request;
    tag.WriteInto(request, [&](Request& fields) {
        fields.Byte(bank)
            .Bytes(wordAddress, wordAddressBytes)
            .Byte(wordCount)
            .Secret(password, kPasswordBytes);
    });
    return Transact(
        command, address, context, request,
        [&](const Reply& reply) {
            const std::int32_t dataBytes = std::max<std::int32_t>(reply.count() - 6, 0);
            std::size_t copied = static_cast<std::size_t>(dataBytes);
            if (wordCount != 0) copied = std::min(copied, kWordBytes * wordCount);
            reply.CopyData(0, copied, readData);
        },
        errorCode);
}

int WriteWords(const Command& command, unsigned char* address, const TagTarget& tag,
               unsigned char wordCount, unsigned char bank, const unsigned char* wordAddress,
               std::size_t wordAddressBytes, const unsigned char* writeData,
               const unsigned char* password, unsigned int* errorCode,
               const ExchangeContext& context) {
    if (AnyNull(errorCode)) return kParameterError;
    Request request;
    request.Byte(wordCount);
    tag.WriteInto(request, [&](Request& fields) {
        fields.Byte(bank).Bytes(wordAddress, wordAddressBytes);
        WriteData(fields, bank, writeData, kWordBytes * wordCount).Secret(password, kPasswordBytes);
    });
    return Transact(command, address, context, request, errorCode);
}

constexpr Command kReadData = TagAccess(0x02, ScanTime::Lowered, AddressBack::OnSuccess);
constexpr Command kWriteData = TagAccess(0x03, ScanTime::LoweredAfter, AddressBack::OnSuccess);
constexpr Command kWriteEpc = TagAccess(0x04, ScanTime::Lowered, AddressBack::Never);
constexpr Command kBlockErase = TagAccess(0x07, ScanTime::Lowered, AddressBack::Never);
constexpr Command kBlockWrite = TagAccess(0x10, ScanTime::LoweredAfter, AddressBack::OnSuccess);
constexpr Command kExtReadData = TagAccess(0x15, ScanTime::Lowered, AddressBack::OnSuccess);
constexpr Command kExtWriteData = TagAccess(0x16, ScanTime::LoweredAfter, AddressBack::OnSuccess);

}  // namespace

int velmora::commands::ReadData_G2(unsigned char* address, const unsigned char* epc,
                                   unsigned char epcWords, unsigned char bank,
                                   unsigned char wordAddress, unsigned char wordCount,
                                   const unsigned char* password, unsigned char maskBank,
                                   const unsigned char* maskAddress, unsigned char maskBits,
                                   const unsigned char* maskBytes, unsigned char* readData,
                                   unsigned int* errorCode, const ExchangeContext& context) {
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    return ReadWords(kReadData, address, tag, bank, &wordAddress, 1, wordCount, password, readData,
                     errorCode, context);
}

int velmora::commands::ExtReadData_G2(unsigned char* address, const unsigned char* epc,
                                      unsigned char epcWords, unsigned char bank,
                                      const unsigned char* wordAddress, unsigned char wordCount,
                                      const unsigned char* password, unsigned char maskBank,
                                      const unsigned char* maskAddress, unsigned char maskBits,
                                      const unsigned char* maskBytes, unsigned char* readData,
                                      unsigned int* errorCode, const ExchangeContext& context) {
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    return ReadWords(kExtReadData, address, tag, bank, wordAddress, 2, wordCount, password,
                     readData, errorCode, context);
}

int velmora::commands::BlockErase_G2(unsigned char* address, const unsigned char* epc,
                                     unsigned char epcWords, unsigned char bank,
                                     unsigned char wordAddress, unsigned char wordCount,
                                     const unsigned char* password, unsigned char maskBank,
                                     const unsigned char* maskAddress, unsigned char maskBits,
                                     const unsigned char* maskBytes, unsigned int* errorCode,
                                     const ExchangeContext& context) {
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    return TransactOnTag(kBlockErase, address, tag, errorCode, context, [&](Request& fields) {
        fields.Byte(bank).Byte(wordAddress).Byte(wordCount).Secret(password, kPasswordBytes);
    });
}

int velmora::commands::WriteData_G2(unsigned char* address, const unsigned char* epc,
                                    unsigned char wordCount, unsigned char epcWords,
                                    unsigned char bank, unsigned char wordAddress,
                                    const unsigned char* writeData, const unsigned char* password,
                                    unsigned char maskBank, const unsigned char* maskAddress,
                                    unsigned char maskBits, const unsigned char* maskBytes,
                                    unsigned int* errorCode, const ExchangeContext& context) {
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    return WriteWords(kWriteData, address, tag, wordCount, bank, &wordAddress, 1, writeData,
                      password, errorCode, context);
}

int velmora::commands::BlockWrite_G2(unsigned char* address, const unsigned char* epc,
                                     unsigned char wordCount, unsigned char epcWords,
                                     unsigned char bank, unsigned char wordAddress,
                                     const unsigned char* writeData, const unsigned char* password,
                                     unsigned char maskBank, const unsigned char* maskAddress,
                                     unsigned char maskBits, const unsigned char* maskBytes,
                                     unsigned int* errorCode, const ExchangeContext& context) {
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    return WriteWords(kBlockWrite, address, tag, wordCount, bank, &wordAddress, 1, writeData,
                      password, errorCode, context);
}

int velmora::commands::ExtWriteData_G2(unsigned char* address, const unsigned char* epc,
                                       unsigned char wordCount, unsigned char epcWords,
                                       unsigned char bank, const unsigned char* wordAddress,
                                       const unsigned char* writeData,
                                       const unsigned char* password, unsigned char maskBank,
                                       const unsigned char* maskAddress, unsigned char maskBits,
                                       const unsigned char* maskBytes, unsigned int* errorCode,
                                       const ExchangeContext& context) {
    const TagTarget tag{epc, epcWords, {maskBank, maskAddress, maskBits, maskBytes}};
    return WriteWords(kExtWriteData, address, tag, wordCount, bank, wordAddress, 2, writeData,
                      password, errorCode, context);
}

// No mask form and no range check: the EPC length byte is sent as it is.
int velmora::commands::WriteEPC_G2(unsigned char* address, const unsigned char* password,
                                   const unsigned char* newEpc, unsigned char epcWords,
                                   unsigned int* errorCode, const ExchangeContext& context) {
    if (AnyNull(errorCode)) return kParameterError;
    Request request;
    request.Byte(epcWords)
        .Secret(password, kPasswordBytes)
        .Bytes(newEpc, std::size_t{2} * epcWords);
    return Transact(kWriteEpc, address, context, request, errorCode);
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int ReadData_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                unsigned char bank, unsigned char wordAddress, unsigned char wordCount,
                const unsigned char* password, unsigned char maskBank,
                const unsigned char* maskAddress, unsigned char maskBits,
                const unsigned char* maskBytes, unsigned char* readData, unsigned int* errorCode,
                int handle) {
    return OnTableLink<velmora::commands::ReadData_G2>(
        handle, address, epc, epcWords, bank, wordAddress, wordCount, password, maskBank,
        maskAddress, maskBits, maskBytes, readData, errorCode);
}

int ExtReadData_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                   unsigned char bank, const unsigned char* wordAddress, unsigned char wordCount,
                   const unsigned char* password, unsigned char maskBank,
                   const unsigned char* maskAddress, unsigned char maskBits,
                   const unsigned char* maskBytes, unsigned char* readData, unsigned int* errorCode,
                   int handle) {
    return OnTableLink<velmora::commands::ExtReadData_G2>(
        handle, address, epc, epcWords, bank, wordAddress, wordCount, password, maskBank,
        maskAddress, maskBits, maskBytes, readData, errorCode);
}

int BlockErase_G2(unsigned char* address, const unsigned char* epc, unsigned char epcWords,
                  unsigned char bank, unsigned char wordAddress, unsigned char wordCount,
                  const unsigned char* password, unsigned char maskBank,
                  const unsigned char* maskAddress, unsigned char maskBits,
                  const unsigned char* maskBytes, unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::BlockErase_G2>(
        handle, address, epc, epcWords, bank, wordAddress, wordCount, password, maskBank,
        maskAddress, maskBits, maskBytes, errorCode);
}

int WriteData_G2(unsigned char* address, const unsigned char* epc, unsigned char wordCount,
                 unsigned char epcWords, unsigned char bank, unsigned char wordAddress,
                 const unsigned char* writeData, const unsigned char* password,
                 unsigned char maskBank, const unsigned char* maskAddress, unsigned char maskBits,
                 const unsigned char* maskBytes, unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::WriteData_G2>(
        handle, address, epc, wordCount, epcWords, bank, wordAddress, writeData, password, maskBank,
        maskAddress, maskBits, maskBytes, errorCode);
}

int BlockWrite_G2(unsigned char* address, const unsigned char* epc, unsigned char wordCount,
                  unsigned char epcWords, unsigned char bank, unsigned char wordAddress,
                  const unsigned char* writeData, const unsigned char* password,
                  unsigned char maskBank, const unsigned char* maskAddress, unsigned char maskBits,
                  const unsigned char* maskBytes, unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::BlockWrite_G2>(
        handle, address, epc, wordCount, epcWords, bank, wordAddress, writeData, password, maskBank,
        maskAddress, maskBits, maskBytes, errorCode);
}

int ExtWriteData_G2(unsigned char* address, const unsigned char* epc, unsigned char wordCount,
                    unsigned char epcWords, unsigned char bank, const unsigned char* wordAddress,
                    const unsigned char* writeData, const unsigned char* password,
                    unsigned char maskBank, const unsigned char* maskAddress,
                    unsigned char maskBits, const unsigned char* maskBytes, unsigned int* errorCode,
                    int handle) {
    return OnTableLink<velmora::commands::ExtWriteData_G2>(
        handle, address, epc, wordCount, epcWords, bank, wordAddress, writeData, password, maskBank,
        maskAddress, maskBits, maskBytes, errorCode);
}

int WriteEPC_G2(unsigned char* address, const unsigned char* password, const unsigned char* newEpc,
                unsigned char epcWords, unsigned int* errorCode, int handle) {
    return OnTableLink<velmora::commands::WriteEPC_G2>(handle, address, password, newEpc, epcWords,
                                                       errorCode);
}
