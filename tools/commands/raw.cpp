// velmora raw CMD [DATA]: send one command frame built from hex (Len, the address, CMD, DATA
// and the CRC are filled in) and print the answer, frame by frame:
//   $ velmora --sim raw 21
//   > 04 FF 21 19 95
//   < 11 00 21 00 03 01 0F 03 31 80 1E 0A 01 01 05 00 8C 2D
//     adr 0x00  cmd 0x21  status 0x00  data 03 01 0F 03 31 80 1E 0A 01 01 05 00  crc ok
// The answer is gathered as the reader API's raw exchange does (velmora_raw): frames until one
// whose Status is not 3 or 4 (the end of an inventory train), or a pause without a byte.
// --receive inventory waits 1.5 s rather than 1 s for the first byte on TCP, as inventories do.
// The frame helpers GetCRC and CheckCRC are the C interface's.
#include <velmora.h>

#include <algorithm>
#include <iostream>

#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

struct RawOptions {
    std::string command;
    std::vector<std::string> data;
    std::string receive = "frame";
};

int RunRaw(Tool& tool, const RawOptions& options) {
    const auto command = ParseHex(options.command);
    if (!command || command->size() != 1) {
        throw UsageError("CMD is one command byte in hex, e.g. 21");
    }
    const std::uint8_t code = (*command)[0];
    Bytes data;
    for (const std::string& part : options.data) {
        const auto bytes = ParseHex(part);
        if (!bytes) throw UsageError("DATA must be hex bytes: " + part);
        data.insert(data.end(), bytes->begin(), bytes->end());
    }
    if (data.size() > 251) throw UsageError("at most 251 data bytes fit one frame");
    if (options.receive != "frame" && options.receive != "inventory") {
        throw UsageError("--receive takes frame or inventory");
    }

    auto session = tool.OpenReader();
    // The address the reader answers to, as it reports it.
    velmora_reader_info info{};
    Call identify;
    session->Require(identify, velmora_get_info(session->reader(), &info));
    unsigned char frame[260] = {};
    frame[0] = static_cast<unsigned char>(data.size() + 4);
    frame[1] = info.address;
    frame[2] = code;
    std::copy(data.begin(), data.end(), frame + 3);
    GetCRC(frame, frame[0] - 1);
    const unsigned int length = frame[0] + 1u;
    if (!JsonOutput()) std::cout << "> " << Hex(frame, length, 1) << "\n";

    static unsigned char answer[6002];
    std::size_t received = 0;
    const bool slow = session->tcp() && options.receive != "frame";
    Call call(slow ? 1.5 : 1.0);
    session->Require(call, velmora_raw(session->reader(), frame, length, slow ? 1500 : 1000, answer,
                                       sizeof answer, &received));
    const int count = static_cast<int>(std::min(received, sizeof answer));

    nlohmann::json frames = nlohmann::json::array();
    int at = 0;
    while (at < count) {
        const int frame_length = answer[at] + 1;
        if (frame_length < 6 || at + frame_length > count) {
            if (!JsonOutput())
                std::cout << "< " << Hex(answer + at, count - at, 1) << "  (not a whole frame)\n";
            frames.push_back({{"bytes", Hex(answer + at, count - at)}, {"whole", false}});
            break;
        }
        unsigned char copy[260] = {};
        std::copy(answer + at, answer + at + frame_length, copy);
        const bool crc_ok = CheckCRC(copy, frame_length) == 0;
        const unsigned char* f = answer + at;
        if (JsonOutput()) {
            frames.push_back({{"bytes", Hex(f, frame_length)},
                              {"adr", f[1]},
                              {"cmd", f[2]},
                              {"status", f[3]},
                              {"data", Hex(f + 4, frame_length - 6)},
                              {"crc_ok", crc_ok}});
        } else {
            std::cout << "< " << Hex(f, frame_length, 1) << "\n  adr " << HexByte(f[1]) << "  cmd "
                      << HexByte(f[2]) << "  status " << HexByte(f[3]);
            if (frame_length > 6) std::cout << "  data " << Hex(f + 4, frame_length - 6, 1);
            std::cout << "  crc " << (crc_ok ? "ok" : "BAD") << "\n";
        }
        at += frame_length;
    }
    if (JsonOutput()) {
        EmitJson({{"sent", Hex(frame, length)}, {"frames", frames}});
    }
    return kExitOk;
}

}  // namespace

void Register_raw(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<RawOptions>();
    CLI::App* command =
        tool.Add(app, "raw", "Send one command frame built from hex, print the answer",
                 [&tool, options] { return RunRaw(tool, *options); });
    command->add_option("cmd", options->command, "Command byte, hex")->required()->type_name("CMD");
    command->add_option("data", options->data, "Data bytes, hex")->type_name("DATA");
    command
        ->add_option("--receive", options->receive,
                     "frame, or inventory (waits 1.5 s for the first byte on TCP)")
        ->capture_default_str();
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool
