// velmora write: write tag memory.
//   Gen2:          write [--epc HEX | --mask ...] --bank user --addr 0 --data HEX
//                  [--password HEX] [--block]   (whole words; --block writes them as one block)
//   ISO 18000-6B:  write --uid HEX --addr 16 --data HEX
#include <velmora.h>

#include <iostream>

#include "support/hex.h"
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

int RunWrite(Tool& tool, const WriteOptions& options) {
    const auto data = ParseHex(options.data);
    if (!data || data->empty()) throw UsageError("--data needs hex bytes, e.g. 48656C6C6F21");
    Bytes bytes = *data;
    if (!options.uid.empty()) {
        const auto uid = ParseHex(options.uid);
        if (!uid || uid->size() != 8) throw UsageError("--uid needs 8 bytes of hex");
        if (options.address > 0xFF) throw UsageError("ISO 18000-6B writes take --addr 0-255");
        Bytes uid_bytes = *uid;
        auto session = tool.Open();
        unsigned char written = 0;
        int error = 0;
        const Call call;
        const int result = WriteData_6B(
            session->address(), uid_bytes.data(), static_cast<unsigned char>(options.address),
            bytes.data(), static_cast<unsigned char>(std::min<std::size_t>(bytes.size(), 255)),
            &written, &error, session->handle());
        call.Check(result, &error);
        std::cout << "wrote " << static_cast<unsigned>(written) << " bytes at byte "
                  << options.address << " of tag " << Hex(uid_bytes) << "\n";
        return kExitOk;
    }
    if (bytes.size() % 2 != 0) throw UsageError("Gen2 memory takes whole 16-bit words of --data");
    const TagTarget target = ResolveTagTarget(options.target);
    const std::uint8_t bank = ParseBank(options.bank);
    const auto password = ParsePassword(options.password, "--password");
    const auto words = static_cast<unsigned char>(std::min<std::size_t>(bytes.size() / 2, 255));
    auto session = tool.Open();
    unsigned int error = 0;
    const Call call;
    int result;
    if (options.address > 0xFF) {
        const unsigned char address[2] = {static_cast<unsigned char>(options.address >> 8),
                                          static_cast<unsigned char>(options.address & 0xFF)};
        result = ExtWriteData_G2(session->address(), target.epc.data(), words, target.epc_words,
                                 bank, address, bytes.data(), password.data(), target.mask_bank,
                                 target.mask_address.data(), target.mask_bits,
                                 target.mask_bytes.data(), &error, session->handle());
    } else {
        auto* write = options.block ? BlockWrite_G2 : WriteData_G2;
        result = write(session->address(), target.epc.data(), words, target.epc_words, bank,
                       static_cast<unsigned char>(options.address), bytes.data(), password.data(),
                       target.mask_bank, target.mask_address.data(), target.mask_bits,
                       target.mask_bytes.data(), &error, session->handle());
    }
    call.Check(result, &error);
    std::cout << "wrote " << static_cast<unsigned>(words) << (words == 1 ? " word" : " words")
              << " to " << BankName(bank) << " at word " << options.address << " of "
              << target.description << "\n";
    return kExitOk;
}

}  // namespace

void Register_write(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<WriteOptions>();
    CLI::App* command =
        tool.Add(app, "write", "Write tag memory (Gen2, or ISO 18000-6B with --uid)",
                 [&tool, options] { return RunWrite(tool, *options); });
    AddTagTargetOptions(*command, options->target);
    command->add_option("--uid", options->uid, "The ISO 18000-6B tag with this UID")
        ->type_name("HEX");
    command->add_option("--bank", options->bank, "Gen2 memory bank: reserved, epc, tid, user")
        ->capture_default_str();
    command->add_option("--addr", options->address, "First word (Gen2) or byte (ISO 18000-6B)")
        ->check(CLI::Range(0, 0xFFFF))
        ->capture_default_str();
    command->add_option("--data", options->data, "The bytes to write")
        ->type_name("HEX")
        ->required();
    command->add_option("--password", options->password, "Access password, 8 hex digits")
        ->capture_default_str();
    command->add_flag("--block", options->block, "Write the words as one block (Gen2)");
}

}  // namespace velmora::tool
