// velmora write-epc: give a Gen2 tag a new EPC, its PC word's length bits with it
// (WriteEPC_G2).
//   write-epc --epc OLD --new NEW [--password HEX]
//   write-epc --any-tag --new NEW
// NEW is hex, or an EPC URI (urn:epc:id:..., urn:epc:tag:..., urn:epc:raw:...) that the EPC
// codec encodes, with --scheme and --filter for a pure identity URI.
// The reader writes the new EPC to whichever tag answers first: it has no way to name the
// tag. So with --epc the tool first makes sure that tag OLD is the only one in the field;
// --any-tag skips that check.

#include <velmora/epc.h>

#include <iostream>

#include "support/field.h"
#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/tag_target.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

struct WriteEpcOptions {
    std::string old_epc;
    bool any_tag = false;
    std::string new_epc;
    std::string password = "00000000";
    std::string scheme;
    int filter = -1;
};

// The new EPC's bytes: hex as it is, a URI as the EPC codec encodes it.
std::optional<Bytes> NewEpc(const WriteEpcOptions& options) {
    if (options.new_epc.rfind("urn:", 0) != 0) {
        if (!options.scheme.empty() || options.filter >= 0) {
            throw UsageError("--scheme and --filter are for a --new URI, not for hex");
        }
        return ParseHex(options.new_epc);
    }
    int scheme = VELMORA_EPC_NONE;
    if (!options.scheme.empty()) {
        scheme = velmora_epc_scheme_of(options.scheme.c_str());
        if (scheme == VELMORA_EPC_NONE) {
            throw UsageError("--scheme: '" + options.scheme + "' is no EPC scheme (sgtin-96, ...)");
        }
    }
    velmora_epc_binary binary;
    if (velmora_epc_encode_uri(options.new_epc.c_str(), scheme, options.filter, &binary) !=
        VELMORA_EPC_OK) {
        throw UsageError("--new: " + std::string(binary.message));
    }
    return Bytes(binary.bytes, binary.bytes + binary.byte_count);
}

constexpr std::size_t kMostEpcWords = 31;

int RunWriteEpc(Tool& tool, const WriteEpcOptions& options) {
    const auto fresh = NewEpc(options);
    if (!fresh || fresh->empty() || fresh->size() % 2 != 0 || fresh->size() > 2 * kMostEpcWords) {
        throw UsageError("--new: '" + options.new_epc +
                         "' is not an EPC: give whole 16-bit words of hex (4 to 124 digits) or "
                         "an EPC URI");
    }
    std::optional<Bytes> old;
    if (!options.any_tag) {
        if (options.old_epc.empty()) {
            throw UsageError(
                "name the tag with --epc OLD (it must be the only tag in the field), or give "
                "--any-tag to write whichever tag answers first");
        }
        old = ParseHex(options.old_epc);
        if (!old || old->empty() || old->size() % 2 != 0) {
            throw UsageError("--epc: '" + options.old_epc + "' is not an EPC of whole words");
        }
    }
    const auto password = ParsePassword(options.password, "--password");
    Bytes epc = *fresh;
    auto session = tool.OpenReader();
    if (old) {
        const std::vector<Bytes> field = FieldEpcs(*session);
        if (field.size() != 1 || field.front() != *old) {
            std::string seen;
            for (const Bytes& id : field)
                seen += (seen.empty() ? "" : ", ") + Hex(id);
            throw Failure("the reader writes the new EPC to whichever tag answers first, so tag " +
                          Hex(*old) + " must be alone in the field; " +
                          std::to_string(field.size()) + " tag" + (field.size() == 1 ? "" : "s") +
                          " answer" + (field.size() == 1 ? "s" : "") +
                          (seen.empty() ? "" : ": " + seen) + " (nothing was written)");
        }
    }
    // The reader writes whichever tag answers first; the check above made sure it is the one.
    velmora_selector first{};
    first.kind = VELMORA_SELECT_ANY;
    Call call;
    session->Require(call, velmora_write_epc(session->reader(), &first, epc.data(), epc.size(),
                                             PasswordValue(password)));
    if (JsonOutput()) {
        nlohmann::json line = {{"epc", Hex(epc)}, {"epc_words", epc.size() / 2}};
        if (old) line["old_epc"] = Hex(*old);
        EmitJson(line);
    } else {
        std::cout << "wrote EPC " << Hex(epc) << " (" << epc.size() / 2 << " words, PC length "
                  << "set) to " << (old ? "tag " + Hex(*old) : std::string("the first tag"))
                  << "\n";
    }
    return kExitOk;
}

}  // namespace

void Register_write_epc(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<WriteEpcOptions>();
    CLI::App* command =
        tool.Add(app, "write-epc", "Give a Gen2 tag a new EPC and set its PC length to match",
                 [&tool, options] { return RunWriteEpc(tool, *options); });
    auto* old = command
                    ->add_option("--epc", options->old_epc,
                                 "The tag's present EPC; it must be the only tag in the field")
                    ->type_name("OLD");
    command->add_flag("--any-tag", options->any_tag, "Write whichever tag answers first, unchecked")
        ->excludes(old);
    command
        ->add_option("--new", options->new_epc,
                     "The new EPC: whole words of hex, or an EPC URI (urn:epc:id:sgtin:...)")
        ->type_name("NEW")
        ->required();
    command->add_option("--scheme", options->scheme,
                        "For a pure identity URI: the binary scheme (default: the shortest)");
    command->add_option("--filter", options->filter, "For a pure identity URI: the filter value")
        ->check(CLI::Range(0, 63));
    command->add_option("--password", options->password, "Access password, 8 hex digits")
        ->capture_default_str();
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool
