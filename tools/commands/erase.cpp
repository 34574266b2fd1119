// velmora erase: erase Gen2 tag memory (the words become 0).
//   erase --epc HEX | --mask ... | --any-tag --bank user --addr 0 --words 4 [--password HEX]

#include <iostream>

#include "support/checks.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/tag_target.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

// Holds the command line values as text and numbers until RunErase() turns them into a target, a
// bank and a password. That happens before the reader is opened, then a single library call does
// the erase and the outcome is printed as text or JSON. The 0 in words is only a placeholder,
// since the command line requires --words with at least 1.
struct EraseOptions {
    TagTargetText target;
    std::string bank = "user";
    unsigned address = 0;
    unsigned words = 0;
    std::string password = "00000000";
};

int RunErase(Tool& tool, const EraseOptions& options) {
    // All three conversions come before OpenReader(), so a malformed argument ends the command
    // without any contact with the reader or a tag.
    const TagTarget target = ResolveTagTarget(options.target, Selector::kRequired);
    const std::uint8_t bank = ParseBank(options.bank);
    const auto password = ParsePassword(options.password, "--password");
    auto session = tool.OpenReader();
    Call call;
    const velmora_selector selector = SelectorOf(target);
    // Throws if the erase fails, so the lines below report only an erase that the library
    // accepted.
    session->Require(call, velmora_erase(session->reader(), &selector, bank, options.address,
                                         options.words, PasswordValue(password)));
    if (JsonOutput()) {
        nlohmann::json line = target.naming;
        line["bank"] = BankName(bank);
        line["word_address"] = options.address;
        line["words_erased"] = options.words;
        EmitJson(line);
    } else {
        std::cout << "erased " << options.words << (options.words == 1 ? " word" : " words")
                  << " of " << BankName(bank) << " from word " << options.address << " of "
                  << target.description << "\n";
    }
    return kExitOk;
}

}  // namespace

void Register_erase(CLI::App& app, Tool& tool) {
    // The parser writes into these fields after this function has returned. The callback holds a
    // copy of the shared pointer, which keeps them alive until the command runs.
    auto options = std::make_shared<EraseOptions>();
    CLI::App* command = tool.Add(app, "erase", "Erase Gen2 tag memory",
                                 [&tool, options] { return RunErase(tool, *options); });
    AddTagTargetOptions(*command, options->target, Selector::kRequired);
    command->add_option("--bank", options->bank, "Memory bank: reserved, epc, tid, user")
        ->capture_default_str();
    command->add_option("--addr", options->address, "First word (0-255)")
        ->check(WholeNumber(0, 255))
        ->capture_default_str();
    command->add_option("--words", options->words, "Words to erase (1-255)")
        ->check(WholeNumber(1, 255))
        ->required();
    command->add_option("--password", options->password, "Access password, 8 hex digits")
        ->capture_default_str();
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool
