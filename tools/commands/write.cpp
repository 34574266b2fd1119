// velmora write: write tag memory.
//   Gen2:          write --epc HEX | --mask ... | --any-tag  --bank user --addr 0 --data HEX
//                  [--password HEX] [--block]   (whole words; --block writes them as one block)
//   ISO 18000-6B:  write --uid HEX --addr 16 --data HEX
// A write to the EPC bank that runs past the EPC length its PC word announces is done, with a
// warning: inventories show only the announced words (write-epc changes both together).

#include <iostream>

#include "support/checks.h"
#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/tag_target.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

struct WriteOptions {
    TagTargetText target;
    std::string uid;
    std::string bank = "user";
    unsigned address = 0;
    std::string data;
    std::string password = "00000000";
    bool block = false;
};

constexpr std::uint8_t kEpcBank = 1;
constexpr unsigned kPcWord = 1;  // EPC bank: stored CRC, PC, then the EPC words

// The most words one write request holds: its Len byte counts at most 255 bytes.
unsigned MostWords(const TagTarget& target, bool two_byte_address) {
    const unsigned fixed = (two_byte_address ? 13u : 12u);
    const unsigned naming =
        target.epc_words == 0xFF ? 4u + (target.mask_bits + 7u) / 8u : 2u * target.epc_words;
    return (255u - fixed - naming) / 2u;
}

// The PC word of the tag named, or nothing when it cannot be read.
std::optional<unsigned> ReadPc(ReaderSession& session, const TagTarget& target,
                               const std::array<std::uint8_t, 4>& password) {
    std::uint8_t data[2] = {};
    std::size_t length = 0;
    const velmora_selector selector = SelectorOf(target);
    const int status = velmora_read(session.reader(), &selector, kEpcBank, kPcWord, 1,
                                    PasswordValue(password), data, sizeof data, &length);
    if (status != VELMORA_SUCCESS || length < 2) return std::nullopt;
    return static_cast<unsigned>(data[0] << 8 | data[1]);
}

int Write6b(Tool& tool, const WriteOptions& options, Bytes bytes) {
    const auto uid = ParseHex(options.uid);
    if (!uid || uid->size() != 8) throw UsageError("--uid needs 8 bytes of hex (16 digits)");
    if (options.address > 0xFF) throw UsageError("--addr: ISO 18000-6B writes take 0-255");
    if (bytes.size() > 255 - options.address) {
        throw UsageError("--data: " + std::to_string(bytes.size()) + " bytes from byte " +
                         std::to_string(options.address) + " run past byte 255");
    }
    Bytes uid_bytes = *uid;
    auto session = tool.OpenReader();
    Call call;
    session->Require(call, velmora_6b_write(session->reader(), uid_bytes.data(),
                                            static_cast<std::uint8_t>(options.address),
                                            bytes.data(), bytes.size()));
    const std::size_t written = bytes.size();  // the reader API succeeds only when all are
    if (JsonOutput()) {
        EmitJson({{"uid", Hex(uid_bytes)},
                  {"byte_address", options.address},
                  {"bytes_written", written}});
    } else {
        std::cout << "wrote " << written << " bytes at byte " << options.address << " of tag "
                  << Hex(uid_bytes) << "\n";
    }
    return kExitOk;
}

int RunWrite(Tool& tool, const WriteOptions& options) {
    const auto data = ParseHex(options.data);
    if (!data || data->empty()) {
        throw UsageError("--data: '" + options.data + "' is not hex bytes, e.g. 48656C6C6F21");
    }
    Bytes bytes = *data;
    if (!options.uid.empty()) return Write6b(tool, options, bytes);
    if (bytes.size() % 2 != 0) {
        throw UsageError("--data: Gen2 memory takes whole 16-bit words (4 hex digits each)");
    }
    const TagTarget target = ResolveTagTarget(options.target, Selector::kRequired);
    const std::uint8_t bank = ParseBank(options.bank);
    const auto password = ParsePassword(options.password, "--password");
    const bool two_byte_address = options.address > 0xFF;
    const unsigned most = MostWords(target, two_byte_address);
    if (bytes.size() / 2 > most) {
        throw UsageError("--data: " + std::to_string(bytes.size() / 2) +
                         " words do not fit one request; at most " + std::to_string(most) +
                         " with this tag selector");
    }
    const auto words = static_cast<unsigned char>(bytes.size() / 2);
    auto session = tool.OpenReader();

    // The EPC length the PC word announces, to warn about words written past it.
    std::optional<unsigned> pc;
    const unsigned end = options.address + words;  // one past the last word written
    if (bank == kEpcBank && end > 2) {
        if (options.address <= kPcWord && end > kPcWord) {
            const std::size_t at = std::size_t{2} * (kPcWord - options.address);
            pc = static_cast<unsigned>(bytes[at] << 8 | bytes[at + 1]);
        } else {
            pc = ReadPc(*session, target, password);
        }
    }

    Call call;
    const velmora_selector selector = SelectorOf(target);
    auto* write = options.block ? velmora_block_write : velmora_write;
    session->Require(call, write(session->reader(), &selector, bank, options.address, bytes.data(),
                                 bytes.size(), PasswordValue(password)));

    std::optional<unsigned> announced_end;  // one past the last EPC word the PC announces
    if (pc) announced_end = 2 + (*pc >> 11);
    const bool past = announced_end && end > *announced_end;
    if (past) {
        std::cerr << "velmora write: warning: the PC word announces a " << (*pc >> 11)
                  << "-word EPC (words 2-" << *announced_end - 1 << "); the words written up to "
                  << end - 1
                  << " run past it, and inventories show only the announced words: use "
                     "write-epc to change the EPC and its length together\n";
    }
    if (JsonOutput()) {
        nlohmann::json line = target.naming;
        line["bank"] = BankName(bank);
        line["word_address"] = options.address;
        line["words_written"] = words;
        if (past) line["past_pc_length"] = true;
        EmitJson(line);
    } else {
        std::cout << "wrote " << static_cast<unsigned>(words) << (words == 1 ? " word" : " words")
                  << " to " << BankName(bank) << " at word " << options.address << " of "
                  << target.description << "\n";
    }
    return kExitOk;
}

}  // namespace

void Register_write(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<WriteOptions>();
    CLI::App* command =
        tool.Add(app, "write", "Write tag memory (Gen2, or ISO 18000-6B with --uid)",
                 [&tool, options] { return RunWrite(tool, *options); });
    AddTagTargetOptions(*command, options->target, Selector::kRequired);
    command->add_option("--uid", options->uid, "The ISO 18000-6B tag with this UID")
        ->type_name("HEX");
    command->add_option("--bank", options->bank, "Gen2 memory bank: reserved, epc, tid, user")
        ->capture_default_str();
    command
        ->add_option("--addr", options->address,
                     "First word (Gen2, 0-65535) or byte (ISO 18000-6B, 0-255)")
        ->check(WholeNumber(0, 0xFFFF))
        ->capture_default_str();
    command->add_option("--data", options->data, "The bytes to write")
        ->type_name("HEX")
        ->required();
    command->add_option("--password", options->password, "Access password, 8 hex digits")
        ->capture_default_str();
    command->add_flag("--block", options->block, "Write the words as one block (Gen2)");
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool
