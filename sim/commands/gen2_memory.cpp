// Gen2 memory access: read (0x02, 0x15 with a two-byte word address), write (0x03, 0x10 block
// write, 0x16 with a two-byte word address), erase (0x07), write EPC (0x04).
//
// Word addresses of two bytes are high byte first. A read of word count 0 reads the rest of the
// bank. Answers: Status 0 (reads: the words read as Data), 0xFB no such tag, 0xFC with a tag
// error code, 0xFD Len that does not fit, 0xFF a read of more than 125 words.
#include "sim/command_context.h"
#include "sim/tag_access.h"

namespace velmora::sim {
namespace {

constexpr std::size_t kMaxReadWords = kMaxAnswerData / 2;

std::size_t WordAddress(const Bytes& data, std::size_t at, std::size_t address_bytes) {
    return address_bytes == 2 ? BigEndian16(&data[at]) : data[at];
}

// E; EPC; bank; word address; word count; password; [mask]
template <std::size_t AddressBytes>
void Read(CommandContext& ctx) {
    TagAddress address;
    bool secured = false;
    const std::size_t fields = 1 + AddressBytes + 1 + 4;
    Gen2Tag* tag = OpenTag(ctx, 0, fields, 2 + AddressBytes, address, secured);
    if (!tag) return;
    const Bytes& data = ctx.data();
    const std::uint8_t bank_number = data[address.fields_at];
    const std::size_t word = WordAddress(data, address.fields_at + 1, AddressBytes);
    std::size_t count = data[address.fields_at + 1 + AddressBytes];
    if (count == 0 && bank_number <= bank::kUser && word < tag->BankWords(bank_number)) {
        count = tag->BankWords(bank_number) - word;
    }
    if (count > kMaxReadWords) {
        ctx.Answer(status::kParameterError);
        return;
    }
    if (auto error =
            CheckMemoryAccess(*tag, bank_number, word, count, MemoryAccess::kRead, secured)) {
        ctx.AnswerTagError(*error);
        return;
    }
    const Bytes& memory = tag->banks[bank_number];
    ctx.Answer(status::kOk, ByteView(memory.data() + word * 2, count * 2));
}

// W; E; EPC; bank; word address; data (2W); password; [mask]
template <std::size_t AddressBytes>
void Write(CommandContext& ctx) {
    const Bytes& data = ctx.data();
    if (data.empty()) {
        ctx.Answer(status::kLengthError);
        return;
    }
    const std::size_t words = data[0];
    TagAddress address;
    bool secured = false;
    const std::size_t fields = 1 + AddressBytes + words * 2 + 4;
    Gen2Tag* tag = OpenTag(ctx, 1, fields, 1 + AddressBytes + words * 2, address, secured);
    if (!tag) return;
    const std::uint8_t bank_number = data[address.fields_at];
    const std::size_t word = WordAddress(data, address.fields_at + 1, AddressBytes);
    if (auto error =
            CheckMemoryAccess(*tag, bank_number, word, words, MemoryAccess::kWrite, secured)) {
        ctx.AnswerTagError(*error);
        return;
    }
    WriteWords(*tag, bank_number, word,
               ByteView(data.data() + address.fields_at + 1 + AddressBytes, words * 2));
    ctx.Answer(status::kOk);
}

// E; EPC; bank; word address; word count; password; [mask]
void Erase(CommandContext& ctx) {
    TagAddress address;
    bool secured = false;
    Gen2Tag* tag = OpenTag(ctx, 0, 7, 3, address, secured);
    if (!tag) return;
    const Bytes& data = ctx.data();
    const std::uint8_t bank_number = data[address.fields_at];
    const std::size_t word = data[address.fields_at + 1];
    const std::size_t count = data[address.fields_at + 2];
    if (auto error =
            CheckMemoryAccess(*tag, bank_number, word, count, MemoryAccess::kWrite, secured)) {
        ctx.AnswerTagError(*error);
        return;
    }
    WriteWords(*tag, bank_number, word, Bytes(count * 2, 0));
    ctx.Answer(status::kOk);
}

// E; password; new EPC (2E bytes). Goes to the first tag that answers.
void WriteEpc(CommandContext& ctx) {
    const Bytes& data = ctx.data();
    const std::size_t words = data[0];
    if (data.size() != 5 + words * 2) {
        ctx.Answer(status::kLengthError);
        return;
    }
    Gen2Tag* tag = ctx.state.field.FindByEpc({}, ctx.settings().antenna_mask);
    if (!tag) {
        ctx.Answer(status::kNoTag);
        return;
    }
    const auto secured = Authenticate(*tag, PasswordAt(data, 1));
    if (!secured) {
        ctx.AnswerTagError(tag_error::kWrongPassword);
        return;
    }
    if (words > tag->EpcCapacityWords()) {
        ctx.AnswerTagError(tag_error::kMemoryOverrun);
        return;
    }
    if (auto error =
            CheckMemoryAccess(*tag, bank::kEpc, 1, 1 + words, MemoryAccess::kWrite, *secured)) {
        ctx.AnswerTagError(*error);
        return;
    }
    tag->SetEpc(Bytes(data.begin() + 5, data.end()));
    ctx.Answer(status::kOk);
}

}  // namespace

void RegisterGen2MemoryCommands(CommandTable& table) {
    table.AddVariable(0x02, Read<1>, 8);
    table.AddVariable(0x15, Read<2>, 9);
    table.AddVariable(0x03, Write<1>, 8);
    table.AddVariable(0x10, Write<1>, 8);
    table.AddVariable(0x16, Write<2>, 9);
    table.AddVariable(0x07, Erase, 8);
    table.AddVariable(0x04, WriteEpc, 5);
}

}  // namespace velmora::sim
