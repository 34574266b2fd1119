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
              unsigned char bank, const unsigned char* word_address, std::size_t word_address_bytes,
              unsigned char word_count, const unsigned char* password, unsigned char* read_data,
              unsigned int* error_code, const ExchangeContext& context) {
    if (AnyNull(read_data, error_code)) return kParameterError;
    Request request;
    tag.WriteInto(request, [&](Request& fields) {
        fields.Byte(bank)
            .Bytes(word_address, word_address_bytes)
            .Byte(word_count)
            .Secret(password, kPasswordBytes);
    });
    return Transact(
        command, address, context, request,
        [&](const Reply& reply) {
            const std::int32_t data_bytes = std::max<std::int32_t>(reply.count() - 6, 0);
            std::size_t copied = static_cast<std::size_t>(data_bytes);
            if (word_count != 0) copied = std::min(copied, kWordBytes * word_count);
            reply.CopyData(0, copied, read_data);
        },
        error_code);
}

int WriteWords(const Command& command, unsigned char* address, const TagTarget& tag,
               unsigned char word_count, unsigned char bank, const unsigned char* word_address,
               std::size_t word_address_bytes, const unsigned char* write_data,
               const unsigned char* password, unsigned int* error_code,
               const ExchangeContext& context) {
    if (AnyNull(error_code)) return kParameterError;
    Request request;
    request.Byte(word_count);
    tag.WriteInto(request, [&](Request& fields) {
        fields.Byte(bank).Bytes(word_address, word_address_bytes);
        WriteData(fields, bank, write_data, kWordBytes * word_count)
            .Secret(password, kPasswordBytes);
    });
    return Transact(command, address, context, request, error_code);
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
                                   unsigned char epc_words, unsigned char bank,
                                   unsigned char word_address, unsigned char word_count,
                                   const unsigned char* password, unsigned char mask_bank,
                                   const unsigned char* mask_address, unsigned char mask_bits,
                                   const unsigned char* mask_bytes, unsigned char* read_data,
                                   unsigned int* error_code, const ExchangeContext& context) {
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    return ReadWords(kReadData, address, tag, bank, &word_address, 1, word_count, password,
                     read_data, error_code, context);
}

int velmora::commands::ExtReadData_G2(unsigned char* address, const unsigned char* epc,
                                      unsigned char epc_words, unsigned char bank,
                                      const unsigned char* word_address, unsigned char word_count,
                                      const unsigned char* password, unsigned char mask_bank,
                                      const unsigned char* mask_address, unsigned char mask_bits,
                                      const unsigned char* mask_bytes, unsigned char* read_data,
                                      unsigned int* error_code, const ExchangeContext& context) {
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    return ReadWords(kExtReadData, address, tag, bank, word_address, 2, word_count, password,
                     read_data, error_code, context);
}

int velmora::commands::BlockErase_G2(unsigned char* address, const unsigned char* epc,
                                     unsigned char epc_words, unsigned char bank,
                                     unsigned char word_address, unsigned char word_count,
                                     const unsigned char* password, unsigned char mask_bank,
                                     const unsigned char* mask_address, unsigned char mask_bits,
                                     const unsigned char* mask_bytes, unsigned int* error_code,
                                     const ExchangeContext& context) {
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    return TransactOnTag(kBlockErase, address, tag, error_code, context, [&](Request& fields) {
        fields.Byte(bank).Byte(word_address).Byte(word_count).Secret(password, kPasswordBytes);
    });
}

int velmora::commands::WriteData_G2(unsigned char* address, const unsigned char* epc,
                                    unsigned char word_count, unsigned char epc_words,
                                    unsigned char bank, unsigned char word_address,
                                    const unsigned char* write_data, const unsigned char* password,
                                    unsigned char mask_bank, const unsigned char* mask_address,
                                    unsigned char mask_bits, const unsigned char* mask_bytes,
                                    unsigned int* error_code, const ExchangeContext& context) {
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    return WriteWords(kWriteData, address, tag, word_count, bank, &word_address, 1, write_data,
                      password, error_code, context);
}

int velmora::commands::BlockWrite_G2(unsigned char* address, const unsigned char* epc,
                                     unsigned char word_count, unsigned char epc_words,
                                     unsigned char bank, unsigned char word_address,
                                     const unsigned char* write_data, const unsigned char* password,
                                     unsigned char mask_bank, const unsigned char* mask_address,
                                     unsigned char mask_bits, const unsigned char* mask_bytes,
                                     unsigned int* error_code, const ExchangeContext& context) {
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    return WriteWords(kBlockWrite, address, tag, word_count, bank, &word_address, 1, write_data,
                      password, error_code, context);
}

int velmora::commands::ExtWriteData_G2(unsigned char* address, const unsigned char* epc,
                                       unsigned char word_count, unsigned char epc_words,
                                       unsigned char bank, const unsigned char* word_address,
                                       const unsigned char* write_data,
                                       const unsigned char* password, unsigned char mask_bank,
                                       const unsigned char* mask_address, unsigned char mask_bits,
                                       const unsigned char* mask_bytes, unsigned int* error_code,
                                       const ExchangeContext& context) {
    const TagTarget tag{epc, epc_words, {mask_bank, mask_address, mask_bits, mask_bytes}};
    return WriteWords(kExtWriteData, address, tag, word_count, bank, word_address, 2, write_data,
                      password, error_code, context);
}

// No mask form and no range check: the EPC length byte is sent as it is.
int velmora::commands::WriteEPC_G2(unsigned char* address, const unsigned char* password,
                                   const unsigned char* new_epc, unsigned char epc_words,
                                   unsigned int* error_code, const ExchangeContext& context) {
    if (AnyNull(error_code)) return kParameterError;
    Request request;
    request.Byte(epc_words)
        .Secret(password, kPasswordBytes)
        .Bytes(new_epc, std::size_t{2} * epc_words);
    return Transact(kWriteEpc, address, context, request, error_code);
}

// The C interface: each function on the link table's link for its handle, under the
// process-wide lock.

int ReadData_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                unsigned char bank, unsigned char word_address, unsigned char word_count,
                const unsigned char* password, unsigned char mask_bank,
                const unsigned char* mask_address, unsigned char mask_bits,
                const unsigned char* mask_bytes, unsigned char* read_data, unsigned int* error_code,
                int handle) {
    return OnTableLink<velmora::commands::ReadData_G2>(
        handle, address, epc, epc_words, bank, word_address, word_count, password, mask_bank,
        mask_address, mask_bits, mask_bytes, read_data, error_code);
}

int ExtReadData_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                   unsigned char bank, const unsigned char* word_address, unsigned char word_count,
                   const unsigned char* password, unsigned char mask_bank,
                   const unsigned char* mask_address, unsigned char mask_bits,
                   const unsigned char* mask_bytes, unsigned char* read_data,
                   unsigned int* error_code, int handle) {
    return OnTableLink<velmora::commands::ExtReadData_G2>(
        handle, address, epc, epc_words, bank, word_address, word_count, password, mask_bank,
        mask_address, mask_bits, mask_bytes, read_data, error_code);
}

int BlockErase_G2(unsigned char* address, const unsigned char* epc, unsigned char epc_words,
                  unsigned char bank, unsigned char word_address, unsigned char word_count,
                  const unsigned char* password, unsigned char mask_bank,
                  const unsigned char* mask_address, unsigned char mask_bits,
                  const unsigned char* mask_bytes, unsigned int* error_code, int handle) {
    return OnTableLink<velmora::commands::BlockErase_G2>(
        handle, address, epc, epc_words, bank, word_address, word_count, password, mask_bank,
        mask_address, mask_bits, mask_bytes, error_code);
}

int WriteData_G2(unsigned char* address, const unsigned char* epc, unsigned char word_count,
                 unsigned char epc_words, unsigned char bank, unsigned char word_address,
                 const unsigned char* write_data, const unsigned char* password,
                 unsigned char mask_bank, const unsigned char* mask_address,
                 unsigned char mask_bits, const unsigned char* mask_bytes, unsigned int* error_code,
                 int handle) {
    return OnTableLink<velmora::commands::WriteData_G2>(
        handle, address, epc, word_count, epc_words, bank, word_address, write_data, password,
        mask_bank, mask_address, mask_bits, mask_bytes, error_code);
}

int BlockWrite_G2(unsigned char* address, const unsigned char* epc, unsigned char word_count,
                  unsigned char epc_words, unsigned char bank, unsigned char word_address,
                  const unsigned char* write_data, const unsigned char* password,
                  unsigned char mask_bank, const unsigned char* mask_address,
                  unsigned char mask_bits, const unsigned char* mask_bytes,
                  unsigned int* error_code, int handle) {
    return OnTableLink<velmora::commands::BlockWrite_G2>(
        handle, address, epc, word_count, epc_words, bank, word_address, write_data, password,
        mask_bank, mask_address, mask_bits, mask_bytes, error_code);
}

int ExtWriteData_G2(unsigned char* address, const unsigned char* epc, unsigned char word_count,
                    unsigned char epc_words, unsigned char bank, const unsigned char* word_address,
                    const unsigned char* write_data, const unsigned char* password,
                    unsigned char mask_bank, const unsigned char* mask_address,
                    unsigned char mask_bits, const unsigned char* mask_bytes,
                    unsigned int* error_code, int handle) {
    return OnTableLink<velmora::commands::ExtWriteData_G2>(
        handle, address, epc, word_count, epc_words, bank, word_address, write_data, password,
        mask_bank, mask_address, mask_bits, mask_bytes, error_code);
}

int WriteEPC_G2(unsigned char* address, const unsigned char* password, const unsigned char* new_epc,
                unsigned char epc_words, unsigned int* error_code, int handle) {
    return OnTableLink<velmora::commands::WriteEPC_G2>(handle, address, password, new_epc,
                                                       epc_words, error_code);
}
