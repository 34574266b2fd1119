// velmora lock: lock tag memory.
//   Gen2:          lock --epc HEX | --mask ... | --any-tag  --area user --mode lock
//                  --password HEX [--yes]
//                  areas: kill, access (the two passwords), epc, tid, user
//                  modes: unlock, permaunlock, lock, permalock (the permanent two need --yes,
//                  or an answer on a terminal)
//   ISO 18000-6B:  lock --uid HEX --addr 8 [--yes]   lock one byte (for good)
//                  lock --uid HEX --addr 8 --check   ask whether it is locked

#include <iostream>

#include "support/checks.h"
#include "support/confirm.h"
#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/tag_target.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

// Holds both forms of the command at once. A non-empty uid selects the ISO 18000-6B path, which
// uses address and check; otherwise target, area, mode and password describe a Gen2 lock. The
// empty defaults of area and mode let RunLock notice that an option was left out.
struct LockOptions {
    TagTargetText target;
    std::string uid;
    std::string area;
    std::string mode;
    std::string password = "00000000";
    unsigned address = 0;
    bool check = false;
    bool yes = false;
};

// The position in this list is the number handed to velmora_lock, so the order matters as much as
// the spelling: "kill" goes out as 0 and "tid" as 3.
const std::vector<std::string> kAreas = {"kill", "access", "epc", "tid", "user"};
// Positions are sent as numbers here too: "unlock" is 0, "lock" is 2 and "permalock" is 3.
const std::vector<std::string> kModes = {"unlock", "permaunlock", "lock", "permalock"};

// Turns an option's word into its position in the list by exact, case-sensitive comparison. An
// unknown word ends in a UsageError that names the option and joins the accepted words with
// commas.
std::uint8_t IndexOf(const std::vector<std::string>& names, const std::string& name,
                     const char* option) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<std::uint8_t>(i);
    }
    std::string list;
    for (const std::string& known : names)
        list += (list.empty() ? "" : ", ") + known;
    throw UsageError(std::string(option) + ": '" + name + "' is not one of " + list);
}

int Lock6b(Tool& tool, const LockOptions& options) {
    const auto uid = ParseHex(options.uid);
    // The UID is later passed as a bare pointer with no length, so its size has to be settled
    // here.
    if (!uid || uid->size() != 8) throw UsageError("--uid needs 8 bytes of hex (16 digits)");
    // The parsed value is const; this copy gives the C calls a pointer to bytes that are not.
    Bytes uid_bytes = *uid;
    // Asking for the state changes nothing on the tag, so only a real lock goes through the
    // confirmation, and it does so before the reader is opened.
    if (!options.check) {
        ConfirmIrreversible("lock byte " + std::to_string(options.address) + " of tag " +
                                Hex(uid_bytes) + " for good",
                            options.yes);
    }
    auto session = tool.OpenReader();
    Call call;
    // The cast loses nothing because --addr is registered with a 0-255 range.
    const auto address = static_cast<unsigned char>(options.address);
    nlohmann::json line = {{"uid", Hex(uid_bytes)}, {"byte_address", options.address}};
    if (options.check) {
        int state = 0;
        session->Require(
            call, velmora_6b_is_locked(session->reader(), uid_bytes.data(), address, &state));
        line["locked"] = state != 0;
        if (JsonOutput()) {
            EmitJson(line);
        } else {
            std::cout << "byte " << options.address << " of tag " << Hex(uid_bytes) << " is "
                      << (state ? "locked" : "not locked") << "\n";
        }
        return kExitOk;
    }
    session->Require(call, velmora_6b_lock(session->reader(), uid_bytes.data(), address));
    line["locked"] = true;
    if (JsonOutput()) {
        EmitJson(line);
    } else {
        std::cout << "locked byte " << options.address << " of tag " << Hex(uid_bytes) << "\n";
    }
    return kExitOk;
}

int RunLock(Tool& tool, const LockOptions& options) {
    if (!options.uid.empty()) return Lock6b(tool, options);
    // Checked here and not by the option parser, since the ISO 18000-6B form works without either
    // option.
    if (options.area.empty() || options.mode.empty()) {
        throw UsageError("a Gen2 lock needs --area and --mode (ISO 18000-6B: --uid and --addr)");
    }
    const TagTarget target = ResolveTagTarget(options.target, Selector::kRequired);
    const std::uint8_t area = IndexOf(kAreas, options.area, "--area");
    const std::uint8_t mode = IndexOf(kModes, options.mode, "--mode");
    const auto password = ParsePassword(options.password, "--password");
    // IndexOf has already accepted the mode, so comparing text is enough. Permanently unlocking is
    // as final as permanently locking, hence both ask first.
    if (options.mode == "permalock" || options.mode == "permaunlock") {
        ConfirmIrreversible(options.mode + " of " + options.area + " on " + target.description,
                            options.yes);
    }
    auto session = tool.OpenReader();
    Call call;
    const velmora_selector selector = SelectorOf(target);
    session->Require(
        call, velmora_lock(session->reader(), &selector, area, mode, PasswordValue(password)));
    if (JsonOutput()) {
        nlohmann::json line = target.naming;
        line["area"] = options.area;
        line["mode"] = options.mode;
        EmitJson(line);
    } else {
        std::cout << options.area << " of " << target.description << ": " << options.mode << "\n";
    }
    return kExitOk;
}

}  // namespace

void Register_lock(CLI::App& app, Tool& tool) {
    // The parser writes into this object after the function has returned, and the callback reads
    // it later still; the callback's shared pointer keeps it alive.
    auto options = std::make_shared<LockOptions>();
    CLI::App* command = tool.Add(app, "lock", "Lock tag memory (Gen2, or ISO 18000-6B with --uid)",
                                 [&tool, options] { return RunLock(tool, *options); });
    AddTagTargetOptions(*command, options->target, Selector::kRequired);
    command->add_option("--area", options->area, "kill, access, epc, tid or user");
    command->add_option("--mode", options->mode, "unlock, permaunlock, lock or permalock");
    command->add_option("--password", options->password, "Access password, 8 hex digits")
        ->capture_default_str();
    command->add_option("--uid", options->uid, "The ISO 18000-6B tag with this UID")
        ->type_name("HEX");
    command->add_option("--addr", options->address, "Byte to lock (ISO 18000-6B, 0-255)")
        ->check(WholeNumber(0, 255));
    command->add_flag("--check", options->check, "Only ask whether the byte is locked (6B)");
    command->add_flag("--yes", options->yes,
                      "Confirm a permanent lock (needed when stdin is no terminal)");
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool
